/*
 * Checks that scopes and exceptions raised in the foundation layer reach the tracer bound to the
 * calling thread. A test makes a tracer with chosen options, binds it, opens scopes, and then
 * compares the trace file, the stack dump or the nesting level. While the outermost scope is open
 * the text is read from the "trc" file; once that scope has closed it is read from "old". Tests
 * unbind the tracer before they release it.
 */
#include "engine/core/trace/thread_tracer_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "tests/engine/core/trace/trace_test_fixture.h"

namespace {

class ThreadTracerHooksTest : public TraceTest {
 protected:
  ThreadTracerHooksTest() { InstallThreadTracerHooks(); }
  // Runs before the destructor of TraceTest, so the thread is unbound and the hooks are gone while
  // the fixture's application and environment still exist.
  ~ThreadTracerHooksTest() override {
    BindThreadTracer(nullptr);
    InstallTraceHooks(nullptr);
  }
};

TEST_F(ThreadTracerHooksTest, FoundationScopesReachTheThreadsOwnTracer) {
  // Tracer() may be asked with nothing bound; it then answers as inactive.
  EXPECT_FALSE(Tracer().Active());
  GTracer* tracer = NewTracer(0x000B);
  BindThreadTracer(tracer);
  EXPECT_TRUE(Tracer().Active());
  {
    GTraceModule outer(tracer, "Outer::Run");
    TraceScope inner("Inner::Step", [] { return GStr("id=5"); });
    Tracer().WriteLine("free text");
    // The dump lists the innermost scope first. The free text is a line, not a scope, so it is
    // missing here but present in the file.
    EXPECT_EQ(Tracer().StackDump(),
              "Internal stack dump follows:\n\tInner::Step(id=5)\n\tOuter::Run\n-----------(end)------------\n");
    // Another thread has no tracer of its own.
    std::thread([] { EXPECT_FALSE(Tracer().Active()); }).join();
  }
  EXPECT_EQ(Read(TraceName(0, "old")), "+Outer::Run\n +Inner::Step(id=5)\n  free text\n -Inner::Step\n-Outer::Run\n");
  BindThreadTracer(nullptr);
  tracer->Release();
}

TEST_F(ThreadTracerHooksTest, AnExceptionReportCarriesTheStackAndFlushesEachLine) {
  GTracer* tracer = NewTracer(0x0003);
  BindThreadTracer(tracer);
  {
    TraceScope scope("Page::Run", [] { return GStr("path='/a.zml'"); });
    std::unique_ptr<GFatalExc> raised(new GFatalExc(new GErrMsg('W', 1, nullptr, "test:1")));
    // The exception puts its own entry on top of the stack for the dump, although the trace below
    // shows that entry already closed again.
    EXPECT_EQ(raised->GetStackText(),
              "Internal stack dump follows:\n\tThrowing exception(msg='W001')\n\tPage::Run(path='/a.zml')\n"
              "-----------(end)------------\n");
    EXPECT_EQ(tracer->GetOptions() & kTraceUnbuffered, kTraceUnbuffered);
    EXPECT_EQ(Read(TraceName(0, "trc")),
              "+Page::Run(path='/a.zml')\n +GErrMsg::GErrMsg(errcode=W001)\n -GErrMsg::GErrMsg\n"
              " +Throwing exception(msg='W001')\n"
              " -Throwing exception -- Throwing GFatalExc(W001)\n");
  }
  BindThreadTracer(nullptr);
  tracer->Release();
}

// The argument text of a scope is built only when the options write it;
// the scope itself is on the stack either way.
TEST_F(ThreadTracerHooksTest, ArgumentsAreBuiltOnlyWhenTheyAreWritten) {
  struct Case {
    int32_t options;
    bool built;
  };
  // Neither low bit is enough alone: 0x0001 and 0x0002 leave the lambda uncalled, while 0x0003
  // calls it.
  for (const Case& c : {Case{0x0000, false}, Case{0x0001, false}, Case{0x0002, false}, Case{0x0003, true}}) {
    GTracer* tracer = NewTracer(c.options);
    BindThreadTracer(tracer);
    bool built = false;
    {
      TraceScope scope("Page::Run", [&built] {
        built = true;
        return GStr("x=1");
      });
      EXPECT_EQ(tracer->GetLevel(), 1) << c.options;
    }
    EXPECT_EQ(built, c.built) << c.options;
    BindThreadTracer(nullptr);
    tracer->Release();
  }
}

TEST_F(ThreadTracerHooksTest, AScopeClosesOnItsOwnTracerWhenTheBindingChanges) {
  GTracer* tracer = NewTracer(0x0001);
  BindThreadTracer(tracer);
  {
    TraceScope bound("While::Bound");
    // The scope must remember the tracer it opened on. If it looked up the binding again at its
    // end, the level would stay 1 and the closing line would be missing.
    BindThreadTracer(nullptr);
    EXPECT_EQ(tracer->GetLevel(), 1);
  }
  EXPECT_EQ(tracer->GetLevel(), 0);
  EXPECT_EQ(Read(TraceName(0, "old")), "+While::Bound\n-While::Bound\n");
  tracer->Release();
}

}  // namespace
