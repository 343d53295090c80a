// A replacement that a crash left: complete and without a file of its name,
// it takes the name; otherwise it goes, and whatever has the name stays.
#include "service/queue/replace_leftover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/unique_fd.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(ReplaceLeftover, ACompleteReplacementTakesAFreeNameAndAnyOtherGoes) {
  const struct {
    const char* what;
    bool recorded;     // as the version of its file
    bool name_taken;   // by a file with other contents
    const char* leaf;  // what the scan looks at
    const char* contents;  // of sub/report.csv afterwards; null: none
  } cases[] = {
      {"complete, the name free", true, false, "report.csv", "ANSWER"},
      {"incomplete", false, false, "", nullptr},
      {"complete, but the name taken", true, true, "", "OTHER"},
      {"incomplete, the name taken", false, true, "", "OTHER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    const std::string replacement = ReplacementPath(dir / "sub/report.csv");
    ASSERT_EQ(replacement, dir / "sub/.report.csv.kestro-replace");
    dir.Write("sub/.report.csv.kestro-replace", "ANSWER");
    if (c.name_taken) dir.Write("sub/report.csv", "OTHER");
    GSettledVersions settled;
    struct stat written;
    ASSERT_EQ(lstat(replacement.c_str(), &written), 0);
    if (c.recorded) settled.Record("sub/report.csv", written);

    const platform::UniqueFd directory(open((dir / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(FinishLeftReplacement(directory.get(), dir.path().c_str(), "sub/", ".report.csv.kestro-replace",
                                    settled, "s"),
              c.leaf);
    EXPECT_FALSE(std::filesystem::exists(replacement));
    EXPECT_EQ(std::filesystem::exists(dir / "sub/report.csv"), c.contents != nullptr);
    if (c.contents != nullptr) {
      EXPECT_EQ(ReadFile(dir / "sub/report.csv"), c.contents);
    }
  }
}

TEST(ReplaceLeftover, OtherNamesComeBackAsTheyAre) {
  TempDir dir;
  GSettledVersions settled;
  for (const char* leaf : {"report.csv", ".kestro-replace", ".hidden", "report.csv.kestro-replace", "..kestro-replace"}) {
    dir.Write(leaf, "x");
    EXPECT_EQ(FinishLeftReplacement(AT_FDCWD, dir.path().c_str(), "", leaf, settled, "s"), leaf);
    EXPECT_TRUE(std::filesystem::exists(dir / leaf)) << leaf;
  }
}

}  // namespace
