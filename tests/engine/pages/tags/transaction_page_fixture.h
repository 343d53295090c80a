// ztransaction pages run by requests on a real database through unixODBC:
// the database layer finds the context "main" (also the default) on the
// test's database, a context made from any connection string it is given
// (none for one of the driver "Nothing"), and no other. What the pages did is read back on connections of the
// test's own.
//
//   UseDatabase(SqliteConnectionString(dir_ / "shop.db"));
//   Sql("CREATE TABLE t (id INTEGER)");
//   Generate("<ztransaction><zsql use_current_transaction=\"true\" query=\"insert into t values (1)\"/></ztransaction>");
//   EXPECT_EQ(Scalar("select count(*) from t"), "1");
#pragma once

// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/db/layer/database_layer.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/threads/gthread_db_side.h"
#include "engine/pages/parts/error_handler_call.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"
#include "tests/fakes/fake_database.h"

// Before every other base: the driver manager reads its configuration when
// the first environment is made.
struct TestOdbcDriversFirst {
  TestOdbcDriversFirst() { UseTestOdbcDrivers(); }
};

class TransactionPageTest : private TestOdbcDriversFirst, public ControlTagTest {
 protected:
  TransactionPageTest() {
    InstallGThreadDBSides([] {
      GGlobal* global = GGlobal::Current();
      return global ? global->GetThread(false) : nullptr;
    });
    Reports().clear();
  }
  ~TransactionPageTest() override {
    InstallErrorHandlerRunner(nullptr);
    InstallGThreadDBSides(nullptr);
  }

  void UseDatabase(const std::string& connection_string) {
    main_ = ConnectionContext(env_, connection_string, "main");
  }
  // A zsql inserting `id` into the table t in the current transaction.
  static std::string Insert(int id) {
    return "<zsql use_current_transaction=\"true\" query=\"insert into t values (" + std::to_string(id) + ")\"/>";
  }
  // Runs `sql` on a connection of its own and commits.
  void Sql(const std::string& sql) {
    GDBConn conn(main_.get());
    RunSQL(conn, sql);
    conn.Transact(GDBConn::kCommit);
  }
  std::string Scalar(const std::string& sql) {
    GDBConn conn(main_.get());
    const std::string value = ScalarOf(conn, sql);
    conn.Transact(GDBConn::kRollback);
    return value;
  }

  // Errors reported to the page's handlers for `pattern` ("D*") are recorded
  // (their codes) instead of listed.
  void RecordReports(const char* pattern) {
    InstallErrorHandlerRunner(
        [](GPagePart&, const ErrorHandlerCall& call, GHttpRequest&) { Reports().push_back(call.code.str()); });
    SetHandler(pattern, "on_error");
  }
  static std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
  }

  // The names the layer was asked for, in order ("-" for none).
  std::vector<std::string> AskedNames() {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
  }

  GDBEnv env_;
  refptr<GDBContext> main_;

 private:
  refptr<DBLayerContext> Lookup(const char* name, const char* connection_string) {
    std::lock_guard<std::mutex> guard(lock_);
    asked_.push_back(name ? name : "-");
    if (connection_string && *connection_string) {
      if (std::string(connection_string).rfind("Driver=Nothing;", 0) == 0) return nullptr;
      refptr<DBLayerContext>& made = by_connection_[connection_string];
      if (!made) made = Initialised(ConnectionContext(env_, connection_string, name));
      return made;
    }
    const std::string wanted = name ? name : "main";
    if (wanted != "main" && wanted != "default") return nullptr;
    if (!main_layered_) main_layered_ = Initialised(main_);
    return main_layered_;
  }
  // As the engine makes a context: its first connection reads what the
  // server supports (isolation levels); a server it cannot reach raises.
  static refptr<DBLayerContext> Initialised(refptr<GDBContext> context) {
    refptr<DBLayerContext> layered = new LayerContext(std::move(context));
    layered->Init(nullptr);
    return layered;
  }

  std::mutex lock_;
  std::vector<std::string> asked_;
  refptr<DBLayerContext> main_layered_;
  std::map<std::string, refptr<DBLayerContext>> by_connection_;
  DatabaseLayer layer_{[this](const char* name, const char* connection_string) {
    return Lookup(name, connection_string);
  }};
  ScopedDatabase use_layer_{layer_};
};
