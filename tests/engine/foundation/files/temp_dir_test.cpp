/*
 * Checks which directory GetTempDir picks, and what DefaultTempDirCandidates offers it, using real
 * directories on disk. Most tests hand GetTempDir a candidate list built from the fixture's
 * directories and compare the path it returns, or the error it raises when nothing is usable. One
 * test installs a request whose "tmpdir" parameter takes precedence over both arguments. The
 * account test changes identity on a thread of its own, and the environment test saves and
 * restores the process-wide variables it overwrites.
 */
#include "engine/foundation/files/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/process/thread_credentials.h"
#include "tests/engine/foundation/raised_error.h"
#include "tests/fakes/fake_request.h"
#include "tests/fakes/temp_dir.h"

namespace {

class TempDirTest : public ::testing::Test {
 protected:
  TempDirTest() {
    chmod(closed_.path().c_str(), 0555);  // root may still write: the test of this runs as nobody
  }

  GStr Path(const TempDir& dir) const { return GStr(dir.path().c_str()); }

  TempDir first_;
  TempDir second_;
  TempDir closed_;
};

TEST_F(TempDirTest, TheFirstUsableCandidateWinsAndAWantedOneOnlyWhenItIsAcceptable) {
  const GStr missing = Path(first_) + "/missing";
  const GStr a = Path(first_), b = Path(second_);
  // Marks the rows that pass a null wanted pointer; the marker is translated at the call and never
  // reaches GetTempDir.
  const GStr none("(none)");
  struct Case {
    std::vector<GStr> candidates;
    GStr wanted;
    GStr expected;
  } cases[] = {
      {{missing, a, b}, none, a},
      {{"", b, a}, none, b},
      {{a, b}, b, b},
      {{a, b}, b + "/", b},                // one trailing separator does not count
      {{a + "\\", b}, a, a},               // nor does it on a candidate, or as a backslash
      {{a, b}, b + "/x", a},               // not acceptable: the default choice
      {{a, b}, missing, a},
  };
  for (const Case& c : cases) {
    const char* wanted = c.wanted == none ? nullptr : c.wanted.c_str();
    EXPECT_EQ(GetTempDir(wanted, c.candidates), c.expected) << c.wanted.c_str();
  }
}

TEST_F(TempDirTest, WantedDirectoriesCompareByteForByte) {
  // Linux names differ in case: a wanted "/TMP/X" is not "/tmp/x".
  GStr upper = Path(second_);
  upper.MakeUpper();
  EXPECT_EQ(GetTempDir(upper.c_str(), {Path(first_), Path(second_)}), Path(first_));
}

TEST_F(TempDirTest, TheRequestsTmpdirParameterComesFirst) {
  refptr<FakeRequest> request = new FakeRequest();
  ScopedRequest serve(request.get());
  // The trailing backslash is cut from the parameter too, so the result equals the bare path.
  request->params["tmpdir"] = Path(second_) + "\\";
  EXPECT_EQ(GetTempDir(nullptr, {Path(first_)}), Path(second_));
  EXPECT_EQ(GetTempDir(Path(first_).c_str(), {Path(first_)}), Path(second_))
      << "with the parameter set, no other directory is acceptable";
  // A parameter that names a missing directory is passed over, and the candidate list decides
  // again.
  request->params["tmpdir"] = Path(second_) + "/missing";
  EXPECT_EQ(GetTempDir(nullptr, {Path(first_)}), Path(first_));
}

TEST_F(TempDirTest, NoUsableDirectoryIsR013) {
  // A wanted "/tmp" does not help even where it exists: it is not among the candidates, and
  // wanting a directory does not add it to them.
  for (const char* wanted : {static_cast<const char*>(nullptr), "/tmp"}) {
    refptr<GErrMsg> error = RaisedError([&] { GetTempDir(wanted, {"", Path(first_) + "/missing"}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), "R013");
    EXPECT_EQ(AttributeText(error, "func"), "GetTempDir");
  }
}

TEST_F(TempDirTest, ADirectoryTheThreadsAccountCannotWriteIsNoCandidate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // The worker's account needs write access here, or neither candidate would be usable.
  chmod(first_.path().c_str(), 0777);
  std::thread worker([&] {
    ASSERT_EQ(platform::ImpersonateThread(65534, 65534, {}), 0u);
    EXPECT_EQ(GetTempDir(nullptr, {Path(closed_), Path(first_)}), Path(first_));
  });
  worker.join();
}

TEST(DefaultTempDirCandidatesTest, TheEnvironmentInItsOrderThenTheSystemDirectories) {
  const char* names[] = {"TMPDIR", "TEMP", "TMP"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
  }
  setenv("TMPDIR", "/srv/t1", 1);
  // Set but empty: it must be left out of the list, not become an empty candidate.
  setenv("TEMP", "", 1);
  setenv("TMP", "/srv/t3", 1);
  EXPECT_EQ(DefaultTempDirCandidates(), (std::vector<GStr>{"/srv/t1", "/srv/t3", "/var/tmp", "/tmp"}));
  // A variable that was absent is unset again, since restoring it as an empty string would change
  // what later code sees.
  for (int i = 0; i < 3; ++i) had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
