// Eight request threads on one application scope at once: gets, sets of
// whole variables and of members, unsets and writes of the saved form. Run
// under the thread sanitizer (make sanitize SANITIZE=thread).
#include <gtest/gtest.h>

#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gts_scope.h"
#include "tests/engine/values/serial/serial_text.h"

namespace {

// Lets eight threads work on one GTSScope, each with variables of its own and with some that all
// of them write. A latch releases them together, each notes what went wrong in its own slot, and
// the slots are judged after the join. The final state is then saved and read into a second scope.
constexpr int kThreads = 8;
constexpr int kRounds = 400;

TEST(GTSScopeThreadTest, EightThreadsShareOneScope) {
  const refptr<GTSScope> application = new GTSScope("application", false, false, true);
  ZenItem shared;
  // The hash must exist before the threads start: a member set on a missing variable would make a
  // list instead.
  shared.SetHash();
  application->SetVariable("shared", &shared, false);

  std::latch start(kThreads);
  std::vector<std::thread> threads;
  // Sized up front with one slot per thread, so no lock is needed; the main thread reads it after
  // the join.
  std::vector<std::string> problems(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const std::string own = "v" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        ZenItem number(i * 1.5, 1);
        application->SetVariable(own.c_str(), &number, false);
        // Creates the list in the first round and after each unset below; otherwise it replaces
        // element 0.
        application->SetVariable((own + "list.#0").c_str(), &number, true);
        application->SetVariable(("shared.k" + std::to_string(i % 5)).c_str(), &number, false);
        ZenItem text(own.c_str());
        application->SetVariable("_last", &text, false);

        const refptr<ZenItem> mine = application->GetVariable(own.c_str(), 1);
        if (!mine || mine->GetNumber() != i * 1.5) problems[t] = "own variable lost";
        if (const refptr<ZenItem> hash = application->GetVariable("shared", -1)) {
          std::string form = SerialOf(*hash);  // reads the value other threads change copy-on-write
          if (form.empty()) problems[t] = "no form";
          (void)hash->GetString();
        }
        if (i % 10 == 0) {
          std::ostringstream out;
          application->Write(out);
          // Skips the count, the brace and the first name with its NUL, so that reading starts at
          // the first variable's holder.
          const refptr<ZenItem> back = ReadSerial(out.str().substr(out.str().find('\0') + 1));
          if (!back) problems[t] = "unreadable";
        }
        if (i % 7 == 0) application->UnsetVariable((own + "list").c_str(), true, -1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;
  std::ostringstream out;
  application->Write(out);
  std::istringstream in(out.str());
  const refptr<GTSScope> copy = new GTSScope("application", false, false, true);
  EXPECT_TRUE(copy->Read(in));
  for (int t = 0; t < kThreads; ++t) {
    // No other thread writes this name, so the last round's value must remain: 399 * 1.5 = 598.5.
    EXPECT_EQ(copy->GetVariable(("v" + std::to_string(t)).c_str(), 1)->GetNumber(), (kRounds - 1) * 1.5);
  }
  EXPECT_EQ(copy->GetVariable("shared", 1)->GetHash() != nullptr, true);
}

}  // namespace
