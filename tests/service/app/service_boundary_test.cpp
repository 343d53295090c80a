/*
 * Checks how thrown values of several types become one text, and how a protected run turns a throw
 * into a false result plus a log entry. The text tests go through TextOf, which runs a throwing
 * function and hands back what the handler says. The last test reads the captured log instead.
 */
#include "service/app/service_boundary.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/text/cexception.h"
#include "tests/fakes/log_capture.h"

namespace {

std::string TextOf(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    // The call takes no argument, so it must stay inside the handler, where the exception is still
    // the current one.
    return CaughtFailureText().str();
  }
  return "(nothing thrown)";
}

// A line break in a thrown text comes back as a backslash and an n, so the text cannot begin a
// line of its own.
TEST(ServiceBoundary, EveryKindOfFailureIsSaid) {
  const struct {
    std::function<void()> raise;
    std::string text;
  } cases[] = {
      {[] { throw GStr("No Sections configured!"); }, "No Sections configured!"},
      {[] { throw GStr("line\nforged"); }, "line\\nforged"},
      {[] { throw std::runtime_error("library failure"); }, "library failure"},
      {[] { throw CInvalidArgException("GStr index out of range"); }, "GStr index out of range"},
      {[] { throw std::bad_alloc(); }, std::bad_alloc().what()},
      {[] { throw 42; }, "unknown exception"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.raise), c.text);
}

TEST(ServiceBoundary, AnEngineExceptionIsSaidWithItsClassTextAndStackAndDeleted) {
  const std::string text = TextOf([] { throw new GFuncExc(new GErrMsg('S', 17, nullptr, "test:1")); });
  EXPECT_EQ(text.rfind("GFuncExc\n\t", 0), 0u) << text;
  EXPECT_NE(text.find("S017"), std::string::npos) << text;
  EXPECT_NE(text.find("\nStack dump:\n"), std::string::npos) << text;
  // Engine exceptions are thrown as pointers, so whoever catches one must delete it; the count is
  // back at 0 only then.
  const ThreadErrorState* state = CurrentThreadErrorState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->exceptions_in_flight, 0) << "deleted, its count given back";
}

TEST(ServiceBoundary, RunProtectedLogsWhatTheBodyThrows) {
  ClearLoggedMessages();
  EXPECT_TRUE(RunProtected([] {}));
  EXPECT_FALSE(RunProtected([] { throw new GExc(new GErrMsg('W', 1, nullptr, "test:1")); }));
  EXPECT_FALSE(RunProtected([] { throw GStr("CreateEvent failed: x"); }));
  const std::vector<std::string> logged = LoggedMessages();
  // Three runs give two entries, because the empty body logs nothing.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].rfind("Got exception: GExc\n\t", 0), 0u) << logged[0];
  EXPECT_EQ(logged[1], "Got exception: CreateEvent failed: x\n");
}

}  // namespace
