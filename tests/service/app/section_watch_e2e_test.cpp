// How sections learn of their files, end to end through the real "kestro
// interactive" program: every section is scanned and watched from the start,
// and a watched directory that is removed and made again is watched again.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/service/app/kestro_process.h"

namespace {

namespace fs = std::filesystem;

constexpr char kNullAtOnce[] = "\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n";

std::string Processed(const std::string& section, const std::string& name) {
  return "In " + section + ": file '" + name + "' processed";
}

// Two sections of one priority with files waiting at the start: the one
// served first handles a file in every pass, yet the other is scanned and
// watched before the first file goes out.
TEST(SectionWatchEndToEnd, EverySectionIsScannedAndWatchedBeforeTheFirstFileIsServed) {
  TempDir dir;
  KestroProcess kestro(dir);
  fs::create_directories(dir / "in2");
  for (int i = 0; i < 5; ++i) {
    dir.Write("in/d" + std::to_string(i), "d");
    dir.Write("in2/o" + std::to_string(i), "o");
  }
  kestro.Start(kNullAtOnce, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\KestroTest\\other]\n\"directory\"=\"" +
                                (dir / "in2") + "\"\n" + kNullAtOnce);
  ASSERT_TRUE(kestro.WaitForLog("' processed")) << kestro.Log();
  const std::string log = kestro.Log();
  const size_t first_file = log.find("' processed");
  for (const char* section : {"drop", "other"}) {
    const std::string watched = std::string("In ") + section + ": monitoring directory";
    EXPECT_LT(log.find(watched), first_file) << watched << "\n" << log;
  }
}

// rm -rf in; mkdir in: the lost watch is an error, and the section goes on
// within seconds of the directory's return, not at the next rescan (600 s).
TEST(SectionWatchEndToEnd, ADirectoryRemovedAndMadeAgainIsWatchedAgainAtOnce) {
  TempDir dir;
  KestroProcess kestro(dir);
  kestro.Start(kNullAtOnce);
  dir.Write("in/before.txt", "x");
  ASSERT_TRUE(kestro.WaitForLog(Processed("drop", "before.txt"))) << kestro.Log();
  fs::remove_all(dir / "in");
  fs::create_directory(dir / "in");
  dir.Write("in/after.txt", "x");
  ASSERT_TRUE(kestro.WaitForLog(Processed("drop", "after.txt"))) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: monitoring error: "), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: directory '" + dir / "in" + "' is there again - monitoring it"), 1u)
      << kestro.Log();
  dir.Write("in/later.txt", "x");  // the new directory's changes are seen again
  EXPECT_TRUE(kestro.WaitForLog(Processed("drop", "later.txt"))) << kestro.Log();
}

}  // namespace
