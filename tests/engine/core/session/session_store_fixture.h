// The session store as a table in memory (TableStore), which outlives the
// application objects of a test, so that a restart finds the rows the
// engine before it wrote; and a started application "t" whose default
// database has the table "session".
#pragma once

#include <map>
#include <set>
#include <utility>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/session/session_store.h"
#include "tests/engine/core/session/sessions_fixture.h"

// has_data false makes ReadAll hand out a null pointer, which a reader can tell from an empty
// string.
struct StoredRow {
  int64_t created = 0;
  int64_t last_used = 0;
  int32_t identity_id = 0;
  bool has_data = true;
  std::string data;
  std::string server_name;
};

// What the table holds and what was done to it, by the test's hand.
struct TableState {
  // Guards rows and journal. The store's methods take it themselves and it is not recursive, so a
  // test that holds it must let go before it calls anything that reaches the store.
  std::mutex lock;
  std::map<std::string, StoredRow> rows;
  std::vector<std::string> journal;  // "insert <id>", "update <id>", "delete <id>", "purge <cut-off>", "read"
  int32_t active_connections = 0;
  int32_t connections_limit = 15;
};

class TableStore : public SessionStore {
 public:
  TableStore(TableState& state, int mode, const GStr& server_name)
      : state_(state), mode_(mode), server_name_(server_name.str()) {}

  void Insert(const std::string& id, int64_t created, int32_t identity_id, const std::string& data) override {
    std::lock_guard<std::mutex> hold(state_.lock);
    state_.journal.push_back("insert " + id);
    // A new row counts as last used at its creation, and a row already under this id is replaced.
    // The server name is kept in mode 2 only.
    state_.rows[id] = {created, created, identity_id, true, data, mode_ == 2 ? server_name_ : std::string()};
  }
  int32_t Delete(const std::vector<std::string>& ids) override {
    std::lock_guard<std::mutex> hold(state_.lock);
    int32_t deleted = 0;
    // Every id asked for is journalled, but only rows that existed are counted: deleting a and b
    // with only a present gives two entries and returns 1.
    for (const std::string& id : ids) {
      state_.journal.push_back("delete " + id);
      deleted += static_cast<int32_t>(state_.rows.erase(id));
    }
    return deleted;
  }
  std::unique_ptr<SessionUpdates> BeginUpdates() override { return std::make_unique<Updates>(state_); }
  int32_t DeleteUnusedSince(int64_t cut_off) override {
    std::lock_guard<std::mutex> hold(state_.lock);
    state_.journal.push_back("purge " + std::to_string(cut_off));
    // The comparison is strict: a cut-off of 1000 removes a row last used at 999 and keeps one
    // last used at 1000.
    const auto unused = [&](const auto& row) { return row.second.last_used < cut_off; };
    return static_cast<int32_t>(std::erase_if(state_.rows, unused));
  }
  void ReadAll(const std::function<void(const std::string&, const std::string*)>& row) override {
    std::lock_guard<std::mutex> hold(state_.lock);
    state_.journal.push_back("read");
    for (const auto& [id, stored] : state_.rows) {
      // A row without a server name belongs to every server in mode 2. The other modes pass on all
      // rows.
      if (mode_ == 2 && !stored.server_name.empty() && stored.server_name != server_name_) continue;
      // The callback runs with the lock held, so it must not call back into the store.
      row(id, stored.has_data ? &stored.data : nullptr);
    }
  }
  int32_t GetActiveConnections() override { return state_.active_connections; }
  int32_t GetConnectionsLimit() override { return state_.connections_limit; }

 private:
  class Updates : public SessionUpdates {
   public:
    explicit Updates(TableState& state) : state_(state) {}
    bool Update(const std::string& id, int64_t last_used, const std::string& data) override {
      std::lock_guard<std::mutex> hold(state_.lock);
      state_.journal.push_back("update " + id);
      const auto found = state_.rows.find(id);
      // The entry is journalled before the lookup, so an update of a missing row shows in the
      // journal too. No row is made for it; false tells the caller that it is gone.
      if (found == state_.rows.end()) return false;
      found->second.last_used = last_used;
      found->second.data = data;
      return true;
    }
    // Update has already changed the table, so nothing is left to do here.
    void Commit() override {}

   private:
    TableState& state_;
  };

  TableState& state_;
  int mode_;
  std::string server_name_;
};

class SessionStoreFixture : public SessionsFixture {
 protected:
  SessionStoreFixture() {
    // The factory below captures nothing and finds the table through this static pointer, so it
    // must be set before an application starts.
    Table() = &table_;
    InstallSessionStore([](int mode, const GStr& server_name) -> std::unique_ptr<SessionStore> {
      return std::make_unique<TableStore>(*Table(), mode, server_name);
    });
  }
  ~SessionStoreFixture() override {
    // The application goes first, since its final collection still writes to table_. The base
    // destructor would be too late: table_ is destroyed before it runs.
    global_.reset();
    InstallSessionStore(nullptr);
    Table() = nullptr;
  }
  // The application with the table "session" (with "servername" for mode 2).
  GGlobal& StartWithStore(int mode = 1, const std::map<std::string, std::string>& params = {}) {
    global_.reset();
    Configure("", "\"Default Context\"=\"main\"\n");
    std::set<std::string> columns;
    // The mode is not handed to the store here. It only decides the table's columns; the mode a
    // TableStore gets comes from the engine's call of the factory.
    if (mode == 2) columns.insert("servername");
    database_.Configure("main", "MAINDSN").tables = {{"ident", {}}, {"session", columns}};
    objects_.param_values = params;
    GGlobal& global = Start();
    EXPECT_TRUE(started_) << global.GetHaltText().str();
    global.RefreshClock();
    return global;
  }
  std::vector<std::string> Journal() {
    std::lock_guard<std::mutex> hold(table_.lock);
    // Taking the journal empties it, so each call gives what happened since the last one. Tests
    // also call it just to drop earlier entries.
    return std::exchange(table_.journal, {});
  }
  static TableState*& Table() {
    static TableState* table = nullptr;
    return table;
  }

  TableState table_;
};
