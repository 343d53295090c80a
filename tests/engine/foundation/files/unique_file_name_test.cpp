#include "engine/foundation/files/unique_file_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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
  UniqueFileNameTest() : request_(new FakeRequest()), serve_(request_.get()) {
    request_->params["tmpdir"] = dir_.path().c_str();
  }

  // A random source that always draws the same number, counting its draws.
  RandomSource Constant(uint32_t number) {
    return [this, number] {
      ++draws_;
      return number;
    };
  }

  TempDir dir_;
  refptr<FakeRequest> request_;
  ScopedRequest serve_;
  int draws_ = 0;
};

TEST_F(UniqueFileNameTest, MakesAnEmptyPrivateFile) {
  const GStr name = MakeUniqueFileName("rrd", Constant(0xABC123));
  EXPECT_EQ(name, GStr((dir_ / "rrd123").c_str()));
  struct stat status;
  ASSERT_EQ(lstat(name.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_NE(MakeUniqueFileName("rrd"), name) << "the kernel's random numbers";
}

TEST_F(UniqueFileNameTest, TakenNamesGrowLongerAfter99And9999Attempts) {
  struct Case {
    std::vector<const char*> taken;
    const char* expected;
    int draws;
  } cases[] = {
      {{}, "p123", 1},
      {{"p123"}, "p123BC", 100},
      {{"p123", "p123BC"}, "p123BC0A", 10000},
  };
  for (const Case& c : cases) {
    for (const char* name : c.taken) dir_.Write(name, "");
    draws_ = 0;
    const GStr made = MakeUniqueFileName("p", Constant(0xABC123));
    EXPECT_EQ(made, GStr((dir_ / c.expected).c_str()));
    EXPECT_EQ(draws_, c.draws);
    unlink(made.c_str());
  }
}

TEST_F(UniqueFileNameTest, AfterAllAttemptsTheNameCannotBeMade) {
  for (const char* name : {"p123", "p123BC", "p123BC0A"}) dir_.Write(name, "");
  refptr<GErrMsg> error = RaisedError([&] { MakeUniqueFileName("p", Constant(0xABC123)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetCode(), "R015");
  EXPECT_EQ(AttributeText(error, "description"), "Failed to generate unique name");
  EXPECT_EQ(draws_, 99999);
}

TEST_F(UniqueFileNameTest, ALinkCountsAsATakenNameAndIsNeverFollowed) {
  TempDir elsewhere;
  std::filesystem::create_symlink(elsewhere / "planted", dir_ / "p123");
  EXPECT_EQ(MakeUniqueFileName("p", Constant(0xABC123)), GStr((dir_ / "p123BC").c_str()));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted"));
}

TEST_F(UniqueFileNameTest, AnyOtherFailureIsR015WithTheSystemsText) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  chmod(dir_.path().c_str(), 0755);
  std::thread worker([&] {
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
