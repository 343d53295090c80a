// Timed expressions through the whole road of a request: with the table
// "exprlog" in the default database and the thread tracing expression times,
// an expression the action evaluates is queued by its request and written
// once the request has completed; without the table or without the trace
// option nothing is timed.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/exprlog/exprlog_node.h"
#include "engine/core/exprlog/exprlog_rows.h"
#include "engine/values/expr/expression_log.h"
#include "engine/values/expr/zen_lexer.h"
#include "tests/engine/core/request/main_road_fixture.h"

namespace {

constexpr int32_t kTraceExpressionTimes = 0x0200;

struct WrittenRow {
  int32_t request;
  bool has_source;
  int32_t line;
  std::string expression;
  double duration;
};

// What the installed row writer was given, in order.
std::mutex written_lock;
std::vector<WrittenRow> written;

void RecordRows(const ExprlogNode& first, int& taken) {
  std::lock_guard<std::mutex> hold(written_lock);
  for (const ExprlogNode* entry = &first; entry; entry = entry->next.get()) {
    ++taken;
    written.push_back({entry->request, entry->has_source, entry->line, entry->expression.str(), entry->duration});
  }
}

// Sets the serving thread's trace options, then evaluates "1 + 2" through
// the driver; notes the request's number and whether timing was on.
class ExpressionAction : public GAction {
 public:
  explicit ExpressionAction(int32_t trace_options) : trace_options_(trace_options) {}

  bool RunAction(ThreadRequest& thread_request, const GStr&) override {
    auto& request = dynamic_cast<GHttpRequest&>(thread_request);
    GGlobal::Current()->GetThread(false)->GetTracer()->SetOptions(trace_options_);
    request_number = request.GetRequestNumber();
    timing = CurrentExpressionLog()->IsTiming();
    ZenLexer lexer;
    lexer.Parse("1 + 2");
    request.HttpOK("200 OK");
    request.WriteString("done");
    return true;
  }
  void ViewSysinfo(ThreadRequest&, const GStr&) override {}

  int32_t request_number = 0;
  bool timing = false;

 private:
  int32_t trace_options_;
};

class RequestExprlogTest : public RequestTest {
 protected:
  RequestExprlogTest() {
    InstallExprlogRowWriter(&RecordRows);
    std::lock_guard<std::mutex> hold(written_lock);
    written.clear();
  }
  ~RequestExprlogTest() override {
    global_.reset();
    InstallExprlogRowWriter(nullptr);
  }

  // Starts the application, its default database holding `tables`, with an
  // action tracing by `trace_options`, and serves one request.
  void Serve(const std::map<std::string, std::set<std::string>>& tables, int32_t trace_options) {
    global_.reset();
    database_.Configure("main", "MAINDSN").tables = tables;
    Configure("", "\"Default Context\"=\"main\"\n");
    action_ = new ExpressionAction(trace_options);
    global_.reset(new main_road::RoadGlobal(action_));
    started_ = global_->Init();
    ASSERT_TRUE(started_) << global_->GetHaltText().str();
    EcbTestHost host("GET", "/expr");
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    global_->ProcessRequest(host.ecb());
    host.AwaitCompletions();
    ASSERT_EQ(host.Written().find("done") != std::string::npos, true) << host.Written();
  }

  std::vector<WrittenRow> Written() {
    std::lock_guard<std::mutex> hold(written_lock);
    return written;
  }

  ExpressionAction* action_ = nullptr;
};

TEST_F(RequestExprlogTest, ATimedExpressionIsWrittenOnceItsRequestCompletes) {
  Serve({{"exprlog", {}}}, kTraceExpressionTimes | 0x0001);
  EXPECT_TRUE(action_->timing);
  const std::vector<WrittenRow> rows = Written();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(action_->request_number, 0);
  EXPECT_EQ(rows[0].request, action_->request_number);
  EXPECT_EQ(rows[0].expression, "1 + 2");
  EXPECT_FALSE(rows[0].has_source) << "no page part is served";
  EXPECT_GE(rows[0].duration, 0);
  ASSERT_NE(global_->GetExprlog(), nullptr);
  EXPECT_EQ(global_->GetExprlog()->GetHolders(), 0) << "the request let go of the log";
}

TEST_F(RequestExprlogTest, NothingIsTimedWithoutTheTableOrWithoutTheTraceOption) {
  struct Case {
    const char* name;
    std::map<std::string, std::set<std::string>> tables;
    int32_t trace_options;
    bool log_kept;  // the application keeps the log
  };
  const Case cases[] = {
      {"no table", {}, kTraceExpressionTimes, false},
      {"no trace option", {{"exprlog", {}}}, 0x01FF, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Serve(row.tables, row.trace_options);
    EXPECT_FALSE(action_->timing);
    EXPECT_TRUE(Written().empty());
    const auto log = global_->GetExprlog();
    EXPECT_EQ(log != nullptr, row.log_kept);
    if (log) {
      EXPECT_EQ(log->GetHolders(), 0) << "no request took a hold";
    }
  }
}

}  // namespace
