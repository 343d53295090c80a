// The database seam (engine/core/dblayer) for tests: contexts configured by
// the test, with their data source, validity and tables, that record what
// the engine asks of them.
//
//   FakeDatabase database;
//   ScopedDatabase use(database);           // Database() is now &database
//   database.Configure("main", "MAINDSN").tables = {{"ident", {}}, {"session", {"servername"}}};
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/dblayer/db_layer.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "tests/fakes/scoped_install.h"

class FakeDBTable : public DBLayerTable {
 public:
  explicit FakeDBTable(std::set<std::string> columns) : columns_(std::move(columns)) {}
  bool FindColumn(const char* column) override { return columns_.count(column) > 0; }
  bool IsInitialized(bool) override { return true; }

 private:
  std::set<std::string> columns_;
};

// A context as the test configured it; a name the test did not configure
// gives an invalid context without data source (as a missing registry key).
struct FakeContextConfig {
  std::string source;
  bool valid = true;
  std::map<std::string, std::set<std::string>> tables;  // table -> its columns
};

class FakeDBContext : public DBLayerContext {
 public:
  FakeDBContext(std::string name, FakeContextConfig config) : name_(std::move(name)), config_(std::move(config)) {}

  GStr GetName() const override { return GStr(name_.c_str()); }
  GStr GetSource() const override { return GStr(config_.source.c_str()); }
  bool IsValid() const override { return config_.valid; }
  int32_t GetConnectionsLimit() const override { return 15; }
  void Init(DBLayerContext* with) override {
    ++inits;
    partner = with;
  }
  refptr<DBLayerTable> DBTable(const char* table, bool must_exist, bool) override {
    const auto found = config_.tables.find(table);
    if (found == config_.tables.end()) return must_exist ? nullptr : new FakeDBTable({});
    return new FakeDBTable(found->second);
  }
  void InitAllTables(bool) override { ++table_list_reads; }
  int32_t GetActiveConnections() override { return 0; }
  void GC() override {}
  void SetSanityBackup() override { ++sanity_backups; }
  void CheckSanity() override { ++sanity_checks; }
  GStr Display(int index, const GStr&, const GStr&) override {
    return GStr::Format("<p>context %d: %s</p>\n", index, name_.c_str());
  }

  std::atomic<int> inits{0};
  std::atomic<DBLayerContext*> partner{nullptr};
  std::atomic<int> table_list_reads{0};
  std::atomic<int> sanity_backups{0};
  std::atomic<int> sanity_checks{0};

 private:
  std::string name_;
  FakeContextConfig config_;
};

// A transaction that writes what is done to it into its database's journal
// ("begin main", "join", "commit main", "end main", "delete main", ...).
class FakeDBTransaction : public DBLayerTransaction {
 public:
  FakeDBTransaction(std::vector<std::string>& journal, std::string label, DBLayerTransaction* outer)
      : journal_(journal), label_(std::move(label)), outer_(outer) {}
  ~FakeDBTransaction() override { journal_.push_back("delete " + label_); }

  DBLayerTransaction* GetOuter() const override { return outer_; }
  void Commit() override { journal_.push_back("commit " + label_); }
  void Rollback() override { journal_.push_back("rollback " + label_); }
  void EndTransaction() override {
    journal_.push_back("end " + label_);
    if (fail_end) throw fail_end();
  }
  void AddDirty(const char* name) override { journal_.push_back("dirty " + label_ + " " + name); }
  void AddAlteredTable(const char* name) override { journal_.push_back("altered " + label_ + " " + name); }
  void AddError() override { ++errors; }
  int32_t GetErrorCount() const override { return errors; }
  bool IsJoinable() const override { return joinable; }
  void SetJoinable(bool on) override { joinable = on; }
  int32_t GetQueryTimeout() const override { return -1; }
  GStr GetContextLabel() const override { return GStr(label_.c_str()); }

  int32_t errors = 0;
  bool joinable = true;
  // Makes EndTransaction raise what it returns.
  GFatalExc* (*fail_end)() = nullptr;

 private:
  std::vector<std::string>& journal_;
  std::string label_;
  DBLayerTransaction* outer_;
};

class FakeDatabase : public DBLayer {
 public:
  class Env : public DBLayerEnv {};

  // The configuration of context `name` (lower case), made when absent.
  FakeContextConfig& Configure(const std::string& name, const std::string& source = std::string()) {
    FakeContextConfig& config = configs[name];
    config.source = source;
    return config;
  }

  std::unique_ptr<DBLayerEnv> MakeEnv() override {
    ++envs_made;
    return std::make_unique<Env>();
  }
  refptr<DBLayerContext> MakeContext(DBLayerEnv* env, const GStr& key, const char* name, const char* connection_string,
                                     bool init) override {
    std::lock_guard<std::mutex> guard(lock);
    contexts_key = key.str();
    last_env = env;
    last_connection_string = connection_string ? connection_string : "";
    last_init = init;
    const auto found = configs.find(name);
    FakeContextConfig config = found != configs.end() ? found->second : FakeContextConfig{std::string(), false, {}};
    refptr<FakeDBContext> context = new FakeDBContext(name, config);
    made.push_back(context);
    return context;
  }

  // A transaction on a configured context; null for any other name.
  std::unique_ptr<DBLayerTransaction> BeginTransaction(GThread&, const char* context, const char*,
                                                       const char*) override {
    const std::string name = context ? context : "default";
    if (!configs.count(name)) return nullptr;
    journal.push_back("begin " + name);
    return std::make_unique<FakeDBTransaction>(journal, name, nullptr);
  }
  std::unique_ptr<DBLayerTransaction> JoinTransaction(GThread&, DBLayerTransaction& outer) override {
    journal.push_back("join " + outer.GetContextLabel().str());
    return std::make_unique<FakeDBTransaction>(journal, "nested " + outer.GetContextLabel().str(), &outer);
  }
  GStr GetDefaultContextName() override { return GStr("default"); }

  std::map<std::string, FakeContextConfig> configs;
  std::vector<std::string> journal;
  std::mutex lock;
  std::atomic<int> envs_made{0};
  std::vector<refptr<FakeDBContext>> made;  // in the order they were made
  std::string contexts_key;
  DBLayerEnv* last_env = nullptr;
  std::string last_connection_string;
  bool last_init = false;
};

using ScopedDatabase = ScopedInstall<DBLayer, InstallDatabase>;
