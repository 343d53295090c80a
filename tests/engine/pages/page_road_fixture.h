// Page trees generated on the whole road of a request: an application whose
// action handler is a test action that answers every path by generating the
// tree the test set, under a "handler" scope and a "var" scope the test
// fills, with the pages layer and the recording tags installed.
//
//   PageRoadTest: SetVariable("x", "1"); Answer answer = Run(*PrepareTemplate("${x}"));
//
// Requests made otherwise (NewRequest) are not their thread's request, so
// expressions do not see their scopes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/global/gaction.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/pages/layer/pages_layer.h"
#include "engine/pages/parts/error_handler_call.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/core/request/main_road_fixture.h"
#include "tests/engine/pages/page_test_support.h"

// A scope that notes every name looked up in it.
class RecordingScope : public GScope {
 public:
  using GScope::GScope;
  refptr<ZenItem> GetVariable(const char* name, int strictness) override {
    looked_up.emplace_back(name);
    return GScope::GetVariable(name, strictness);
  }
  std::vector<std::string> looked_up;
};

class PageAction : public GAction {
 public:
  bool RunAction(ThreadRequest& thread_request, const GStr&) override {
    auto& request = dynamic_cast<GHttpRequest&>(thread_request);
    request.HttpOK("200 OK");
    GScopeGuard handlers(request.GetScopeStack(), handler_scope.get());
    GScopeGuard variables(request.GetScopeStack(), variable_scope.get());
    if (before) before(request);
    try {
      tree->GetRoot()->GenerateOutput(request);
    } catch (GFatalExc* error) {
      if (!keep_raised) throw;
      raised.reset(error);
    }
    if (after) after(request);
    return true;
  }
  void ViewSysinfo(ThreadRequest&, const GStr&) override {}

  GPageTree* tree = nullptr;
  refptr<RecordingScope> handler_scope = new RecordingScope("handler");
  refptr<GScope> variable_scope = new GScope("var");
  std::function<void(GHttpRequest&)> before;
  std::function<void(GHttpRequest&)> after;
  // With `keep_raised`, an error that leaves the tree is kept in `raised`
  // instead of ending the request.
  bool keep_raised = false;
  std::unique_ptr<GFatalExc> raised;
};

class PageRoadTest : public RequestTest {
 protected:
  PageRoadTest() {
    InstallPagesLayer();
    global_.reset();
    Configure("");
    action_ = new PageAction();
    global_.reset(new main_road::RoadGlobal(action_));
    // The application owns its action once it has asked for it: ask now, so
    // that a test whose requests never reach the action does not leak it.
    global_->GetAction();
    started_ = global_->Init();
    EXPECT_TRUE(started_) << global_->GetHaltText().str();
  }
  ~PageRoadTest() override {
    InstallErrorHandlerRunner(nullptr);
    InstallPages(nullptr);
    LeaveAction() = nullptr;
  }

  void SetVariable(const char* name, const char* value) {
    ZenItem item(value);
    action_->variable_scope->SetVariable(name, &item, true);
  }
  // Registers the handler entry (procedure, file, argument) under `key`.
  void SetHandler(const char* key, const char* procedure) {
    ZenItem entry;
    entry.SetList();
    for (const char* item : {procedure, "/lib.zml", "the argument"}) {
      ZenItem text(item);
      entry.AddToList(&text, nullptr, true);
    }
    action_->handler_scope->SetVariable(key, &entry, true);
  }

  struct Answer {
    std::string status;
    std::string body;
  };
  // One GET whose action generates `tree`.
  Answer Run(GPageTree& tree, EcbTestHost* given_host = nullptr) {
    action_->tree = &tree;
    return Request(given_host);
  }
  // One GET of the tree the last Run set; threads may send these at once.
  Answer Request(EcbTestHost* given_host = nullptr) {
    EcbTestHost own_host("GET", "/t.zml");
    EcbTestHost& host = given_host ? *given_host : own_host;
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    global_->ProcessRequest(host.ecb());
    host.AwaitCompletions();
    Answer answer;
    if (!host.HeaderSends().empty()) answer.status = host.HeaderSends().back().status;
    answer.body = host.Written();
    return answer;
  }

  PageAction& action() { return *action_; }

  ScopedTagFactory tags_;

 private:
  PageAction* action_ = nullptr;
};
