/*
 * Asks for file attributes under a limit in seconds, with the built-in probe or with one passed in
 * by the test. The probe runs on a helper thread, so its result and its last error have to be
 * carried back to the caller. The caller can also leave at the limit while the probe is still
 * blocked. The last test makes the helper work under another account, taken from the current
 * application.
 */
#include "engine/foundation/system/timed_file_probes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/file_attributes.h"
#include "platform/base/last_error.h"
#include "tests/fakes/test_application.h"
#include "tests/fakes/temp_dir.h"

namespace {

class BoundedCallsTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(BoundedCallsTest, ProbesAnswerForWhatExists) {
  const std::string file = dir_.Write("data.txt", "x");
  EXPECT_TRUE(IsDirectory(dir_.path().c_str(), 5));
  EXPECT_FALSE(IsRegularFile(dir_.path().c_str(), 5));
  EXPECT_TRUE(IsRegularFile(file.c_str(), 5));
  EXPECT_FALSE(IsDirectory(file.c_str(), 5));
  EXPECT_EQ(GetFileAttributesTimed(file.c_str(), 5) & platform::kFileAttributeDirectory, 0u);

  const std::string linked = dir_ / "linked";
  ASSERT_EQ(symlink(dir_.path().c_str(), linked.c_str()), 0);
  // The link is followed, so the answer is about its target.
  EXPECT_TRUE(IsDirectory(linked.c_str(), 5)) << "a link to a directory";

  // On Linux a backslash is an ordinary character in a file name. The file is found only if the
  // path is turned back to slashes before the query.
  std::string backslashed = file;
  for (char& ch : backslashed) ch = ch == '/' ? '\\' : ch;
  EXPECT_TRUE(IsRegularFile(backslashed.c_str(), 5)) << backslashed;
}

TEST_F(BoundedCallsTest, AMissingPathReportsTheQueryError) {
  const std::string missing = dir_ / "missing";
  platform::SetLastError(0);
  EXPECT_EQ(GetFileAttributesTimed(missing.c_str(), 5), platform::kInvalidFileAttributes);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  EXPECT_FALSE(IsDirectory(missing.c_str(), 5));
  EXPECT_FALSE(IsRegularFile(missing.c_str(), 5));

  // The last error is kept per thread. What this probe sets on the helper is visible below only
  // because it is copied to the calling thread.
  const AttributeProbe unreachable = [](const std::string&) {
    platform::SetLastError(platform::kErrorBadNetPath);
    return platform::kInvalidFileAttributes;
  };
  EXPECT_EQ(GetFileAttributesTimed("\\\\fs1\\data", 5, unreachable), platform::kInvalidFileAttributes);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBadNetPath) << "the helper's error reaches the caller";
}

TEST_F(BoundedCallsTest, AFifoIsASpecialFileAndIsNotOpened) {
  const std::string fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const uint32_t attributes = GetFileAttributesTimed(fifo.c_str(), 5);
  ASSERT_NE(attributes, platform::kInvalidFileAttributes);
  // Opening a FIFO for reading would block until a writer came, and the call would then end at the
  // limit with invalid attributes. IsRegularFile is true here because it asks for a path that
  // exists and is no directory, not for the POSIX file type.
  EXPECT_NE(attributes & platform::kFileAttributeSystem, 0u);
  EXPECT_TRUE(IsRegularFile(fifo.c_str(), 5)) << "not a directory";
}

TEST_F(BoundedCallsTest, ABlockingProbeReturnsAtTheLimitWithTimeout) {
  const std::string fifo = dir_ / "blocking";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer comes: a stand-in for a
  // stat on a server that does not answer.
  const AttributeProbe blocking = [](const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd >= 0) close(fd);
    return platform::kFileAttributeNormal;
  };
  platform::SetLastError(0);
  // The probe's own result, the normal attribute, must not be returned, as it comes only after the
  // limit of one second.
  EXPECT_EQ(GetFileAttributesTimed(fifo.c_str(), 1, blocking), platform::kInvalidFileAttributes);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorTimeout);

  // Release the helper, which finishes on its own state after the caller left.
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // A non-blocking open for writing fails when nobody has the FIFO open for reading. Success
  // therefore proves that the helper is still inside its open, and it also lets that open return.
  EXPECT_GE(writer, 0) << "the helper still waits as a reader";
  if (writer >= 0) close(writer);
}

// An application whose engine runs as "nobody".
class RunAsNobody : public TestApplication {
 public:
  // The object returned is a member, so it lives as long as the application that the helper takes
  // it from.
  const RunAsCredentials* GetRunAs() override { return &nobody_; }

 private:
  RunAsCredentials nobody_{65534, 65534, {}};
};

TEST_F(BoundedCallsTest, TheHelperProbesAsTheRunAsAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string private_dir = dir_ / "private";
  ASSERT_EQ(mkdir(private_dir.c_str(), 0700), 0);
  const std::string file = dir_.Write("private/f", "x");
  // Mode 0700 lets only the owner, root here, pass through the directory. This probe succeeds
  // before the account is switched, so the refusal below comes from the account and not from the
  // path.
  EXPECT_TRUE(IsRegularFile(file.c_str(), 5));

  RunAsNobody application;
  // The application is current only from here to the end of the test, so the probe above still ran
  // without it.
  ScopedApplication use(application);
  platform::SetLastError(0);
  EXPECT_EQ(GetFileAttributesTimed(file.c_str(), 5), platform::kInvalidFileAttributes);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(geteuid(), 0u) << "the caller's own thread is left alone";
}

}  // namespace
