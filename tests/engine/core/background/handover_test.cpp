/*
 * Plays two processes of one instance inside a single test process: two HandOver objects open the
 * same name, and polling the descriptors they return shows when one signals the other. Opening the
 * name in the newer object wakes the older, which takes the signal, yields the name and so wakes
 * the newer, and that one becomes the owner through Retake. In the other path the owner ends
 * through Close, once for each Open, and yields nothing. What each step reports is read from the
 * error log.
 */
#include "engine/core/background/handover.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "tests/fakes/logged_test_environment.h"
#include "tests/fakes/text_count.h"

namespace {

class HandOverTest : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  // poll answers 1 only if the one descriptor has an event, so a timeout (0) and an error (-1)
  // both count as not signalled. A timeout of 0 looks once without waiting.
  static bool Signalled(int fd, int timeout_ms) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, timeout_ms) == 1;
  }
  // A name of this test process alone.
  const std::string name_ = HandOver::NameOf(("kestro/test_" + std::to_string(getpid())).c_str());
  // Two processes of one instance, as far as the name goes.
  HandOver first_;
  HandOver second_;
};

TEST_F(HandOverTest, TheNameIsTheLastComponentOfTheInstance) {
  EXPECT_EQ(HandOver::NameOf("t"), "strovane_t");
  EXPECT_EQ(HandOver::NameOf("/usr/lib/kestro/app"), "strovane_app");
  EXPECT_EQ(HandOver::NameOf("SOFTWARE\\x\\inst"), "strovane_inst");
  // The scope belongs to the class, not to an object, so the static NameOf sees it: the same "t"
  // now gives strovane_t@42. It is set once more at the end because it would otherwise outlive
  // this test.
  HandOver::SetScope("42");
  EXPECT_EQ(HandOver::NameOf("t"), "strovane_t@42");
  HandOver::SetScope("");
}

TEST_F(HandOverTest, ANewerProcessTakesOverAndTheOlderNeverTakesTheNameBack) {
  const int first_fd = first_.Open(name_);
  ASSERT_GE(first_fd, 0) << "the first process owns the name";
  EXPECT_EQ(ErrorLog(), "");

  const int waiting_fd = second_.Open(name_);
  ASSERT_GE(waiting_fd, 0) << "waits for the first to let go";
  EXPECT_NE(waiting_fd, first_fd);
  EXPECT_NE(ErrorLog().find("Signalling previous process (" + name_ + ") to exit"), std::string::npos) << ErrorLog();
  EXPECT_EQ(second_.Open(name_), waiting_fd) << "a second thread of the process does not signal again";
  EXPECT_EQ(second_.Retake(name_), waiting_fd) << "still owned by the first";
  EXPECT_FALSE(Signalled(waiting_fd, 0));

  ASSERT_TRUE(Signalled(first_fd, 5000));
  EXPECT_FALSE(Signalled(first_.YieldedFd(), 0));
  EXPECT_TRUE(first_.TakeSignal(name_));
  EXPECT_TRUE(first_.HasYielded());
  EXPECT_TRUE(Signalled(first_.YieldedFd(), 0));
  EXPECT_NE(ErrorLog().find("Background thread: a new process has asked us to exit"), std::string::npos)
      << ErrorLog();

  // The first said at once that it let go.
  ASSERT_TRUE(Signalled(waiting_fd, 0));
  EXPECT_FALSE(second_.TakeSignal(name_)) << "a notice, not a request to hand over";
  EXPECT_FALSE(Signalled(waiting_fd, 0)) << "the notice was taken";
  const int owned_fd = second_.Retake(name_);
  EXPECT_GE(owned_fd, 0);
  EXPECT_NE(ErrorLog().find("Previous process no longer active"), std::string::npos) << ErrorLog();

  // The first process's later background threads neither signal nor take.
  const std::string before = ErrorLog();
  EXPECT_EQ(first_.Open(name_), -1);
  EXPECT_EQ(first_.Retake(name_), -1);
  EXPECT_EQ(ErrorLog(), before);
  EXPECT_FALSE(second_.HasYielded());
  EXPECT_EQ(second_.Retake(name_), owned_fd);
}

TEST_F(HandOverTest, TheThreadsOfTheOwningProcessShareItsNameUntilTheLastEnds) {
  const int fd = first_.Open(name_);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(first_.Open(name_), fd);
  EXPECT_EQ(first_.Retake(name_), fd);
  EXPECT_EQ(ErrorLog(), "");

  const int waiting_fd = second_.Open(name_);
  ASSERT_GE(waiting_fd, 0);
  // Two calls of Open took the name for first_, so two calls of Close are needed: the first leaves
  // it owned, the second frees it and wakes the waiting descriptor.
  first_.Close(name_);
  EXPECT_FALSE(Signalled(waiting_fd, 0)) << "one thread still has it";
  first_.Close(name_);
  EXPECT_TRUE(Signalled(waiting_fd, 0)) << "the newer process hears at once";
  EXPECT_FALSE(first_.HasYielded()) << "it ended; it did not hand over";
  EXPECT_GE(second_.Retake(name_), 0);
  EXPECT_EQ(CountOccurrences(ErrorLog(), "asked us to exit"), 0) << ErrorLog();
}

}  // namespace
