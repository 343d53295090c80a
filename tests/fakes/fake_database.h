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

  std::atomic<int> inits{0};
  std::atomic<DBLayerContext*> partner{nullptr};
  std::atomic<int> table_list_reads{0};
  std::atomic<int> sanity_backups{0};
  std::atomic<int> sanity_checks{0};

 private:
  std::string name_;
  FakeContextConfig config_;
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

  std::map<std::string, FakeContextConfig> configs;
  std::mutex lock;
  std::atomic<int> envs_made{0};
  std::vector<refptr<FakeDBContext>> made;  // in the order they were made
  std::string contexts_key;
  DBLayerEnv* last_env = nullptr;
  std::string last_connection_string;
  bool last_init = false;
};

using ScopedDatabase = ScopedInstall<DBLayer, InstallDatabase>;
