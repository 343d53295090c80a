// A stage for the functions that reach the engine's own thread object: a
// per-thread object (GThread) of the test's thread, installed as the
// thread's values and error state, serving a request with a scope "var",
// running line 4 of the page part "/page.zml", with the function library
// installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/core/thread/thread_test_fixture.h"
#include "tests/engine/funcs/function_stage.h"

class EngineThreadStage : public ThreadTest {
 protected:
  EngineThreadStage() : request_(new FakeThreadRequest("/page.zml")), registry_(FunctionFamilies()) {
    request_->scopes.PushScope(new GScope("var"));
    app_.next_request = request_;
    thread_ = NewThread();
    Installed() = thread_.get();
    InstallValuesThreadProvider([]() -> ValuesThread* { return Installed(); });
    InstallThreadStateProvider([]() -> ThreadErrorState* { return &Installed()->GetErrorState(); });
    InstallFunctionRegistry(&registry_);
    thread_->SetPagePart(&page_);
    thread_->SetLine(4);
  }
  ~EngineThreadStage() override {
    InstallFunctionRegistry(nullptr);
    InstallThreadStateProvider(nullptr);
    InstallValuesThreadProvider(nullptr);
    Installed() = nullptr;
  }

  stage::Outcome Eval(const std::string& text) {
    PooledLexer lexer;
    lexer->Parse(text.c_str());
    return {new ZenItem(lexer->GetResult()), lexer->GetError()};
  }

  class Page : public PagePartView {
   public:
    GStr GetModelName() const override { return "/page.zml"; }
    void ThrowTagSyntaxError(const GStr&) override {}
  };

  static GThread*& Installed() {
    static GThread* thread = nullptr;
    return thread;
  }

  refptr<FakeThreadRequest> request_;
  ZenFuncs registry_;
  Page page_;
  std::unique_ptr<GThread> thread_;
};
