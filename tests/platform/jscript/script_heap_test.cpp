/*
 * Checks how the Duktape heap wrapper behaves when a script goes wrong or has to be stopped. Work
 * is handed to Guarded as a function with a context pointer, and its answer tells whether the work
 * ran through. A fatal error spoils the heap for good, while a stop lasts only until the next
 * Guarded call.
 */
#include <gtest/gtest.h>

#include "platform/jscript/script_heap.h"

namespace {

TEST(ScriptHeap, AFatalErrorBreaksTheHeapNotTheProcess) {
  struct Case {
    const char* name;
    ScriptHeap::Work work;
    const char* message;
  } cases[] = {
      {"duk_fatal", [](duk_context* context, void*) { duk_fatal(context, "given up"); }, "given up"},
      {"an error outside any protected call",
       [](duk_context* context, void*) { duk_error(context, DUK_ERR_TYPE_ERROR, "loose"); }, nullptr},
  };
  for (const Case& c : cases) {
    // Each case needs a heap of its own, as the fatal error leaves it unusable.
    ScriptHeap heap;
    ASSERT_TRUE(heap.IsUsable());
    EXPECT_GT(heap.BytesInUse(), 0u) << "the heap's own blocks are counted";
    EXPECT_FALSE(heap.Guarded(c.work, nullptr)) << c.name;
    EXPECT_FALSE(heap.IsUsable());
    // A null message means that the text is not checked for that case.
    if (c.message) {
      EXPECT_EQ(heap.FatalMessage(), c.message);
    }
    EXPECT_FALSE(heap.Guarded([](duk_context*, void*) {}, nullptr)) << "a broken heap runs nothing more";
  }  // each destructor frees the blocks without Duktape; the leak checkers of the sanitizer runs watch it
}

TEST(ScriptHeap, TheStopProbeIsStickyWithinOneCall) {
  ScriptHeap heap;
  int asked = 0;
  heap.SetStopProbe([&] { return ++asked >= 2; });
  EXPECT_FALSE(heap.ShouldStop());
  EXPECT_TRUE(heap.ShouldStop());
  // From here the probe itself would answer false for a long time, so a true answer can only come
  // from the remembered stop.
  asked = -100;
  EXPECT_TRUE(heap.ShouldStop()) << "once stopped, stopped until the call ends";
  EXPECT_TRUE(heap.Guarded([](duk_context*, void*) {}, nullptr));
  EXPECT_FALSE(heap.WasStopped()) << "a new call starts unstopped";
  // The probe is asked again, and its counter is still far below 2.
  EXPECT_FALSE(heap.ShouldStop());
}

}  // namespace
