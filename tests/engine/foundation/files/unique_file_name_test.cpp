/*
 * Checks that MakeUniqueFileName creates a new, empty file under a random name and raises R015
 * when it cannot. The fixture's request points "tmpdir" at a private directory, so the tests can
 * plant colliding names there. Injected random sources make the names predictable, and the shared
 * draw counter shows how many attempts were made.
 */
#include "engine/foundation/files/unique_file_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "platform/process/thread_credentials.h"
#include "tests/engine/foundation/raised_error.h"
#include "tests/fakes/fake_request.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Names are made in a directory of the test's own, named by the request's
// "tmpdir" parameter.
class UniqueFileNameTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the directory and the request exist before serve_
  // installs the request, and serve_ is destroyed before either of them.
  UniqueFileNameTest() : request_(new FakeRequest()), serve_(request_.get()) {
    request_->params["tmpdir"] = dir_.path().c_str();
  }

  // A random source that always draws the same number, counting its draws.
  RandomSource Constant(uint32_t number) {
    // The source captures the fixture, so it must not outlive the test.
    return [this, number] {
      ++draws_;
      return number;
    };
  }
  // A random source that draws 1, 2, 3 ... in turn.
  RandomSource Counting() {
    return [this] { return static_cast<uint32_t>(++draws_); };
  }

  TempDir dir_;
  refptr<FakeRequest> request_;
  ScopedRequest serve_;
  int draws_ = 0;
};

TEST_F(UniqueFileNameTest, MakesAnEmptyPrivateFileNamedBy64RandomBits) {
  // The draws are 1 and 2; each becomes eight hex digits, the first draw in front: 00000001 then
  // 00000002.
  const GStr name = MakeUniqueFileName("rrd", Counting());
  EXPECT_EQ(name, GStr((dir_ / "rrd0000000100000002").c_str())) << "two draws of 32 bits";
  struct stat status;
  ASSERT_EQ(lstat(name.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_size, 0);
  const std::string drawn = MakeUniqueFileName("rrd").str();
  EXPECT_TRUE(std::regex_match(drawn, std::regex(dir_.path() + "/rrd[0-9A-F]{16}"))) << drawn;
  EXPECT_NE(drawn, name.str()) << "the kernel's random numbers";
}

TEST_F(UniqueFileNameTest, ATakenNameIsDrawnAgain) {
  // Occupies the name that draws 1 and 2 lead to, so the second attempt uses draws 3 and 4.
  dir_.Write("p0000000100000002", "");
  EXPECT_EQ(MakeUniqueFileName("p", Counting()), GStr((dir_ / "p0000000300000004").c_str()));
  EXPECT_EQ(draws_, 4);
}

TEST_F(UniqueFileNameTest, AfterAllAttemptsTheNameCannotBeMade) {
  dir_.Write("p00ABC12300ABC123", "");
  // Both halves are 00ABC123 at each attempt, so the name is taken every time. 99999 attempts of
  // two draws make 199998.
  refptr<GErrMsg> error = RaisedError([&] { MakeUniqueFileName("p", Constant(0xABC123)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetCode(), "R015");
  EXPECT_EQ(AttributeText(error, "description"), "Failed to generate unique name");
  EXPECT_EQ(draws_, 2 * 99999);
}

TEST_F(UniqueFileNameTest, ALinkCountsAsATakenNameAndIsNeverFollowed) {
  TempDir elsewhere;
  // The link's target does not exist. A check that followed the link would find the name free, and
  // creating the file through it would put the file in the other directory.
  std::filesystem::create_symlink(elsewhere / "planted", dir_ / "p0000000100000002");
  EXPECT_EQ(MakeUniqueFileName("p", Counting()), GStr((dir_ / "p0000000300000004").c_str()));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted"));
}

TEST_F(UniqueFileNameTest, AnyOtherFailureIsR015WithTheSystemsText) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // Other accounts may enter the directory but not create files in it, which is a failure other
  // than a taken name.
  chmod(dir_.path().c_str(), 0755);
  std::thread worker([&] {
    // Installed inside the worker as well, so that the name is made in dir_ on this thread too.
    ScopedRequest serve(request_.get());
    ASSERT_EQ(platform::ImpersonateThread(65534, 65534, {}), 0u);
    refptr<GErrMsg> error = RaisedError([&] { MakeUniqueFileName("p", Constant(1)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), "R015");
    EXPECT_EQ(AttributeText(error, "description"), "Access is denied. (5)");
    EXPECT_EQ(AttributeText(error, "func"), "MakeUniqueFileName");
  });
  worker.join();
}

}  // namespace
