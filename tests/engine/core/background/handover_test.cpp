#include "engine/core/background/handover.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "tests/fakes/logged_test_environment.h"

namespace {

class HandOverTest : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  static bool Signalled(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 5000) == 1;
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
  HandOver::SetScope("42");
  EXPECT_EQ(HandOver::NameOf("t"), "strovane_t@42");
  HandOver::SetScope("");
}

TEST_F(HandOverTest, ANewerProcessTakesOverAndTheOlderNeverTakesTheNameBack) {
  const int first_fd = first_.Open(name_);
  ASSERT_GE(first_fd, 0) << "the first process owns the name";
  EXPECT_EQ(ErrorLog(), "");

  EXPECT_EQ(second_.Open(name_), -1);
  EXPECT_NE(ErrorLog().find("Signalling previous process (" + name_ + ") to exit"), std::string::npos) << ErrorLog();
  EXPECT_EQ(second_.Retake(name_), -1) << "still owned by the first";

  ASSERT_TRUE(Signalled(first_fd));
  EXPECT_TRUE(first_.TakeSignal(name_));
  EXPECT_TRUE(first_.HasYielded());

  EXPECT_GE(second_.Retake(name_), 0);
  EXPECT_NE(ErrorLog().find("Previous process no longer active"), std::string::npos) << ErrorLog();

  // The first process's later background threads neither signal nor take.
  const std::string before = ErrorLog();
  EXPECT_EQ(first_.Open(name_), -1);
  EXPECT_EQ(first_.Retake(name_), -1);
  EXPECT_EQ(ErrorLog(), before);
  EXPECT_FALSE(second_.HasYielded());
}

TEST_F(HandOverTest, AThreadOfTheOwningProcessSharesItsName) {
  const int fd = first_.Open(name_);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(first_.Open(name_), fd);
  EXPECT_EQ(first_.Retake(name_), fd);
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
