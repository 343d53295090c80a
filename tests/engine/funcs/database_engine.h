// Functions that reach the database, in the whole engine of an instance of
// its own, whose default database (a SQLite file, or a schema on the
// PostgreSQL cluster of the run) holds the tables the test made. A page of
// the test evaluates expressions in a request, in a scope of its own (so
// that they may set variables), after the login its credentials ask for;
// the engine's sleeps are recorded instead of slept.
// `name` names the instance, the data sources and the schema.
//
//   UseSqlite(); Sql("CREATE TABLE ident ..."); StartEngine();
//   const Served served = Serve({"groups(1)"}, "ann:pw");
#pragma once

// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/cli/cli_engine.h"
#include "engine/core/background/background_thread.h"
#include "engine/cli/cli_host.h"
#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/db/layer/pg_schema.h"
#include "tests/engine/funcs/flat_value.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/fake_pages.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

// An expression and what it must give: stage::FlatOf of its result, or "!"
// and an error's code and attributes as in function_cases.h.
struct EngineCase {
  const char* expression;
  const char* expected;
};

class DatabaseEngine : public ::testing::Test {
 protected:
  static constexpr char kPage[] = "/public/functions.zml";

  explicit DatabaseEngine(std::string name)
      : name_(std::move(name)),
        instance_(name_ + std::to_string(getpid())),
        source_(name_ + "_" + std::to_string(getpid()) + "_" + std::to_string(NextSourceNumber())) {}
  ~DatabaseEngine() override {
    use_pages_.reset();
    engine_.reset();
    registry_.reset();
  }

  // The default database: a SQLite file of the test.
  void UseSqlite() {
    const std::string file = dir_ / "app.db";
    AddTestDataSource(source_, "Driver=SQLite3\nDatabase=" + file + "\n");
    owner_ = ConnectionContext(env_, SqliteConnectionString(file), "owner");
  }
  // The default database: a schema of its own on the cluster of the run.
  void UsePostgres() {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    schema_.emplace(env_, port, name_);
    AddTestDataSource(source_, "Driver=PostgreSQL\nServername=127.0.0.1\nPort=" + std::to_string(port) +
                                   "\nDatabase=postgres\nUsername=postgres\nBoolsAsChar=0\nProtocol=7.4-2\n"
                                   "ConnSettings=SET search_path TO " + schema_->GetName() + "\n");
  }
  // Runs `sql` in the default database and commits.
  void Sql(const std::string& sql) {
    if (schema_) {
      schema_->Own(sql);
      return;
    }
    GDBConn conn(owner_.get());
    RunSQL(conn, sql);
    conn.Transact(GDBConn::kCommit);
  }

  // Wakes the engine's background thread and waits until a pass begun now
  // is done: what the start asked of it (loading the listed tables) is done
  // then, and the thread waits again instead of using the database beside
  // the test.
  void AwaitBackgroundPass() {
    auto* background = dynamic_cast<BackgroundThread*>(engine_->Global().GetBackgroundThread(false));
    ASSERT_NE(background, nullptr);
    const uint64_t end = background->NextPassEnd();
    background->Wake();
    ASSERT_TRUE(background->AwaitPasses(end));
  }
  // Starts the engine on the database; `settings` are extra values of the
  // instance's key (.reg lines).
  void StartEngine(const std::string& settings = std::string()) {
    registry_ = std::make_unique<ScopedRegistry>(Config(settings));
    engine_ = std::make_unique<CliEngine>(instance_, CliEngine::Role::kBeside);
    ASSERT_TRUE(engine_->Start(stderr));
    ASSERT_NO_FATAL_FAILURE(AwaitBackgroundPass());
    engine_->Global().SetSleeper([this](uint32_t ms) {
      std::lock_guard<std::mutex> guard(sleeps_lock_);
      sleeps_.push_back(ms);
    });
    // Installed after the start, in place of the engine's pages.
    pages_.resources[kPage] = true;
    // An error that stops the page ends the run, recorded as the outcome of
    // the expression that raised it.
    pages_.scripts[kPage] = [this] {
      // A scope of the page's own, so that expressions may set variables.
      const refptr<GHttpRequest> request = requests::CurrentRequest();
      const refptr<GScope> scope = new GScope("page");
      GScopeGuard pushed(request->GetScopeStack(), scope.get());
      GThread* thread = requests::CurrentThread();
      try {
        if (before_expressions_) before_expressions_(*thread);
        if (in_transaction_) thread->BeginTransaction(nullptr, nullptr, nullptr);
        for (const std::string& text : expressions_) {
          try {
            PooledLexer lexer;
            lexer->Parse(text.c_str());
            outcomes_.push_back({new ZenItem(lexer->GetResult()), lexer->GetError()});
          } catch (GFatalExc* failed) {
            if (!go_on_after_errors_) throw;
            outcomes_.push_back({new ZenItem(), failed->GetError()});
            delete failed;
          }
        }
        if (in_transaction_) thread->EndTransaction();
        if (after_expressions_) after_expressions_(*thread);
      } catch (GFatalExc* stopped) {
        outcomes_.push_back({new ZenItem(), stopped->GetError()});
        delete stopped;
      }
      RecordReported(*request);
      return true;
    };
    use_pages_.emplace(pages_);
  }

  // The instance's registry text (without header): its directories, the
  // default context on the database, and `settings`.
  std::string Config(const std::string& settings) const {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    std::filesystem::create_directories(dir_ / "pages");
    std::filesystem::create_directories(dir_ / "log");
    return key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + (dir_ / "log") +
           "\"\n" + settings + key + "\\Database Contexts]\n\"Default Context\"=\"main\"\n" + key +
           "\\Database Contexts\\main]\n\"database source\"=\"" + source_ + "\"\n";
  }

  // What the expressions gave, in order, in one request with Basic
  // `credentials` ("login:password"; none when empty) from `client`; and the
  // answer's status line.
  struct Served {
    std::vector<stage::Outcome> outcomes;
    std::string status;
    // The codes of the errors the page was told of and survived, in order.
    std::vector<std::string> reported;
  };
  Served Serve(const std::vector<std::string>& expressions, const std::string& credentials = std::string(),
               const std::string& client = "192.0.2.7") {
    expressions_ = expressions;
    outcomes_.clear();
    reported_.clear();
    CliHttpRequest request;
    request.path = kPage;
    request.remote_address = client;
    if (!credentials.empty()) {
      request.headers.push_back("Authorization: Basic " +
                                std::string(Base64EncodeLine(credentials.data(), static_cast<int>(credentials.size())).c_str()));
    }
    CliHost host(request);
    engine_->Global().ProcessRequest(host.ecb());
    const std::string answer = host.Answer();
    return {outcomes_, answer.substr(0, answer.find("\r\n")), reported_};
  }
  // Runs each row's expression in a request of its own: its result as
  // stage::FlatOf gives it, or for an error as the case tables check it.
  void RunCases(std::span<const EngineCase> rows, const std::string& credentials = std::string()) {
    for (const EngineCase& row : rows) {
      SCOPED_TRACE(row.expression);
      const Served served = Serve({row.expression}, credentials);
      ASSERT_EQ(served.outcomes.size(), 1u) << served.status;
      const stage::Outcome& outcome = served.outcomes[0];
      if (row.expected[0] == '!') {
        stage::CheckError(outcome, row.expected);
      } else if (outcome.error) {
        ADD_FAILURE() << "error " << outcome.error->GetCode().str() << " " << outcome.error->GetDebugInfo().str();
      } else {
        EXPECT_EQ(stage::FlatOf(*outcome.result), row.expected);
      }
    }
  }
  // Every trace file's text (the engine traces with the setting "trace
  // options").
  std::string TraceTexts() {
    std::string texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "log")) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path());
      texts.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return texts;
  }
  void RecordReported(GHttpRequest& request) {
    const refptr<ZenItem>& list = request.GetErrorList();
    const refptr<ZenItem> errors = list ? list->FindMember("errors") : nullptr;
    for (int i = 0; errors && i < errors->GetListCount(); ++i) {
      reported_.push_back(errors->GetListItem(i)->FindMember("code")->GetString());
    }
  }
  static int NextSourceNumber() {
    static int made = 0;
    return ++made;
  }
  std::vector<uint32_t> TakeSleeps() {
    std::lock_guard<std::mutex> guard(sleeps_lock_);
    return std::exchange(sleeps_, {});
  }

  TestOdbcDrivers drivers_;
  TempDir dir_;
  GDBEnv env_;
  refptr<GDBContext> owner_;
  std::optional<PgSchema> schema_;
  const std::string name_;
  // Names of their own: the engines must not hand over to another test's.
  const std::string instance_;
  // One per test: a data source, once added, keeps its first database.
  const std::string source_;
  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<CliEngine> engine_;
  FakePages pages_;
  std::optional<ScopedPages> use_pages_;
  std::vector<std::string> expressions_;
  // The expressions run in a transaction on the default context, ended
  // (committed unless an error was counted) after the last one.
  bool in_transaction_ = false;
  // An error raised by an expression is its outcome, and the next one runs
  // (as a page's error handler would let it).
  bool go_on_after_errors_ = false;
  // Run on the page's thread around the expressions (when set), to set up
  // or read what the thread holds.
  std::function<void(GThread&)> before_expressions_;
  std::function<void(GThread&)> after_expressions_;
  std::vector<stage::Outcome> outcomes_;
  std::vector<std::string> reported_;
  std::mutex sleeps_lock_;
  std::vector<uint32_t> sleeps_;
};
