// A stage for the functions that act on a real request: an application
// started as a host starts it (sessions, identities, the engine's action
// handler), the function library installed, and a page "/public/page.zml"
// whose run evaluates the test's expressions in the request, one after the
// other, the way a page's script does, with a scope "var" of its own. EcbTestHost is the client: its
// record shows what the client got.
//
//   EcbTestHost host("GET", kPage, "x=1");
//   const Served served = Serve(host, {"cookie_set(\"a\", \"1\")"});
//   EXPECT_EQ(Describe(served, 0), "bool true");
//   EXPECT_EQ(served.answer.status, "200 OK");
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/core/action/actions_fixture.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/engine/funcs/flat_value.h"

// One request of a case table: statements whose results are not checked,
// then the expression whose result is, in a GET of the page with a query
// and raw headers; and what the client must have got.
struct RequestCase {
  const char* query;
  const char* headers;
  std::vector<std::string> setup;  // must raise nothing
  const char* expression;
  const char* expected;  // as in function_cases.h
  const char* status;    // the status line sent; "" none; null: not checked
  const char* answer;    // a text the headers or body hold; null: not checked
};

class RequestStage : public ActionsTest {
 protected:
  static constexpr char kPage[] = "/public/page.zml";

  RequestStage() : registry_(FunctionFamilies()) { InstallFunctionRegistry(&registry_); }
  ~RequestStage() override {
    global_.reset();  // no request evaluates anything after this
    InstallFunctionRegistry(nullptr);
  }

  // The application started with these instance values (.reg lines), the
  // main database context and no identities.
  void StartWithValues(const std::string& values) {
    Configure(values, "\"Default Context\"=\"main\"\n");
    database_.Configure("main", "MAINDSN").tables = {{"ident", {}}};
    StartWith();
  }

  // What one request gave: an outcome per expression, in order, and the
  // answer as the client saw it.
  struct Served {
    std::vector<stage::Outcome> outcomes;
    EcbTestHost::Answer answer;
  };

  // Runs `expressions` in the page of `host`'s request (its path must be
  // kPage); `before` runs in the request first (asynchronous reading...),
  // `after` once they ran.
  Served Serve(EcbTestHost& host, const std::vector<std::string>& expressions,
               const std::function<void(GHttpRequest&)>& before = {},
               const std::function<void(GHttpRequest&)>& after = {}) {
    if (!global_) StartActions();
    Served served;
    std::function<bool()> script = [&] {
      GThread* thread = global_->GetThread(false);
      auto* request = dynamic_cast<GHttpRequest*>(thread->GetReq().get());
      // An error that stops a page (the body reader's) ends the run here,
      // recorded as the outcome of the expression that raised it.
      request->PushScope(new GScope("var"));
      try {
        if (before) before(*request);
        for (const std::string& text : expressions) {
          PooledLexer lexer;
          lexer->Parse(text.c_str());
          served.outcomes.push_back({new ZenItem(lexer->GetResult()), lexer->GetError()});
        }
        if (after) after(*request);
      } catch (GFatalExc* stopped) {
        served.outcomes.push_back({new ZenItem(), stopped->GetError()});
        delete stopped;
      }
      request->PopScope();
      return true;
    };
    SetScript(&script);
    host.SetVariable("URL", "/app");
    host.SetVariable("REMOTE_ADDR", "192.0.2.7");
    global_->ProcessRequest(host.ecb());
    SetScript(nullptr);
    host.AwaitCompletions();
    served.answer = host.SentAnswer();
    return served;
  }

  // A GET of the page with `query` and raw request `headers`.
  Served Get(const std::vector<std::string>& expressions, const std::string& query = "",
             const std::string& headers = "") {
    EcbTestHost host("GET", kPage, query);
    host.SetHeaders(headers);
    return Serve(host, expressions);
  }

  // stage::Describe of the outcome at `index`, or "!" and the error's code.
  static std::string Describe(const Served& served, size_t index) {
    if (index >= served.outcomes.size()) return "(not run)";
    const stage::Outcome& outcome = served.outcomes[index];
    if (outcome.error) return "!" + outcome.error->GetCode().str();
    return stage::Describe(*outcome.result);
  }

  // Flat of the outcome at `index`; "!" and the code for an error.
  static std::string FlatOf(const Served& served, size_t index) {
    if (index >= served.outcomes.size()) return "(not run)";
    const stage::Outcome& outcome = served.outcomes[index];
    if (outcome.error) return "!" + outcome.error->GetCode().str();
    return stage::FlatOf(*outcome.result);
  }

  ZenFuncs registry_;

  // The page runs the script of the thread its request runs on, so that
  // requests on several threads run their own.
  void SetScript(std::function<bool()>* script) {
    std::lock_guard<std::mutex> guard(scripts_lock_);
    if (!script) {
      scripts_.erase(std::this_thread::get_id());
      return;
    }
    scripts_[std::this_thread::get_id()] = script;
    if (pages_.scripts.count(kPage)) return;  // never replaced while it runs
    pages_.resources[kPage] = true;
    pages_.scripts[kPage] = [this] {
      std::function<bool()>* own;
      {
        std::lock_guard<std::mutex> guard(scripts_lock_);
        own = scripts_.at(std::this_thread::get_id());
      }
      return (*own)();
    };
  }
  std::mutex scripts_lock_;
  std::map<std::thread::id, std::function<bool()>*> scripts_;

  // Each row in a request of its own.
  void RunCases(std::span<const RequestCase> rows) {
    for (const RequestCase& row : rows) {
      SCOPED_TRACE(std::string(row.query) + " | " + row.expression);
      std::vector<std::string> expressions = row.setup;
      expressions.push_back(row.expression);
      const Served served = Get(expressions, row.query, row.headers);
      ASSERT_EQ(served.outcomes.size(), expressions.size());
      for (size_t i = 0; i + 1 < expressions.size(); ++i) {
        EXPECT_EQ(served.outcomes[i].error, nullptr) << "setup " << expressions[i];
      }
      stage::CheckOutcome(served.outcomes.back(), row.expected);
      if (row.status) {
        EXPECT_EQ(served.answer.status, row.status);
      }
      if (row.answer) {
        const std::string all = served.answer.headers + served.answer.body;
        EXPECT_NE(all.find(row.answer), std::string::npos) << all;
      }
    }
  }
};

