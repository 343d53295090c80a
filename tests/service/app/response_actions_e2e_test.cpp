// The response actions end to end: the real program delivers to "null"
// (status 200) and the section's action for 200 disposes of each file.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/archive_attr.h"
#include "platform/base/unique_fd.h"
#include "service/actions/action_runner.h"
#include "service/config/service_identity.h"
#include "service/queue/settled_versions.h"
#include "tests/service/app/kestro_process.h"

namespace {

namespace fs = std::filesystem;

std::string Processed(const std::string& name) { return "In drop: file '" + name + "' processed"; }

// "<base>/YYYY/MM" of the local time now, and of the month after: a move
// made while the month turns goes to one of them.
std::vector<std::string> DatedDirectories(const std::string& base) {
  const time_t now = time(nullptr);
  struct tm month;
  localtime_r(&now, &month);
  std::vector<std::string> dated;
  for (int step = 0; step < 2; ++step) {
    char name[32];
    strftime(name, sizeof name, "/%Y/%m", &month);
    dated.push_back(base + name);
    month.tm_mday = 1;  // mktime carries a thirteenth month into the next year
    ++month.tm_mon;
    mktime(&month);
  }
  return dated;
}

TEST(ResponseActionsEndToEnd, MoveIntoDatedDirectoriesNeverOverwrites) {
  TempDir dir;
  KestroProcess kestro(dir);
  const std::string out = dir / "out";
  // The same name already waits in the month's directory.
  const std::vector<std::string> months = DatedDirectories(out);
  for (const std::string& month : months) {
    fs::create_directories(month);
    std::ofstream(month + "/report.txt") << "delivered earlier";
  }
  kestro.Start("\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n\"response200\"=\"move " + out +
               "/%Y/%m\"\n");
  dir.Write("in/report.txt", "today's report");
  dir.Write("in/other.txt", "other");
  ASSERT_TRUE(kestro.WaitForLog("moving file", 2)) << kestro.Log();
  std::vector<std::string> moved;
  for (const std::string& month : months) {
    EXPECT_EQ(ReadFile(month + "/report.txt"), "delivered earlier");
    for (const char* name : {"report.txt.1", "other.txt"}) {
      if (fs::exists(month + "/" + name)) moved.push_back(ReadFile(month + "/" + name));
    }
  }
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(moved, (std::vector<std::string>{"other", "today's report"}));
  EXPECT_FALSE(fs::exists(dir / "in/report.txt"));
}

TEST(ResponseActionsEndToEnd, ResetArchiveStopsRedeliveryUntilTheFileChanges) {
  TempDir dir;
  KestroProcess kestro(dir);
  kestro.Start("\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n\"response200\"=\"resetarchive\"\n");
  dir.Write("in/a.dat", "first");
  ASSERT_TRUE(kestro.WaitForLog("resetting archive attribute")) << kestro.Log();
  // A restart scans the directory: the file is known by its cleared bit.
  kestro.Restart();
  dir.Write("in/b.dat", "second");  // proves the pass ran after the scan
  ASSERT_TRUE(kestro.WaitForLog(Processed("b.dat"))) << kestro.Log();
  EXPECT_EQ(kestro.Count(Processed("a.dat")), 1u) << kestro.Log();
  // New contents set the bit again: delivered once more.
  std::ofstream(dir / "in/a.dat", std::ios::app) << " and more";
  EXPECT_TRUE(kestro.WaitForLog(Processed("a.dat"), 2)) << kestro.Log();
}

TEST(ResponseActionsEndToEnd, RetryRepeatsDeliveryUpToItsLimit) {
  TempDir dir;
  KestroProcess kestro(dir);
  kestro.Start("\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n\"response200\"=\"retry 1 3\"\n");
  dir.Write("in/r.txt", "r");
  ASSERT_TRUE(kestro.WaitForLog("no action for status 200")) << kestro.Log();
  EXPECT_EQ(kestro.Count("retrying file"), 3u) << kestro.Log();
  EXPECT_EQ(kestro.Count(Processed("r.txt")), 4u) << kestro.Log();
  EXPECT_TRUE(fs::exists(dir / "in/r.txt"));
}

// replacefile on a destination that answers without a body ("null") has
// nothing to write: the file keeps its data, no backup is made, and the file
// is delivered once. A program that opens it for writing afterwards and
// closes it unchanged (as a late event of its arrival would) brings no second
// delivery; new contents do.
TEST(ResponseActionsEndToEnd, ReplaceFileWithoutABodyKeepsTheDataAndDeliversOnce) {
  TempDir dir;
  KestroProcess kestro(dir);
  kestro.Start("\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n\"response200\"=\"replacefile\"\n");
  // Appears whole: without an initial delay, a file still being written is
  // sent at once and again when the write ends.
  dir.Write("report.csv", "ORIGINAL-DATA\n");
  fs::rename(dir / "report.csv", dir / "in/report.csv");
  ASSERT_TRUE(kestro.WaitForLog("no response body to write - file '" + dir / "in/report.csv" + "' left as it is"))
      << kestro.Log();
  close(open((dir / "in/report.csv").c_str(), O_WRONLY | O_CLOEXEC));
  // Told after that event, and older: a second round of report.csv would
  // come first.
  dir.Write("in/later.csv", "later");
  ASSERT_TRUE(kestro.WaitForLog(Processed("later.csv"))) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "in/report.csv"), "ORIGINAL-DATA\n");
  EXPECT_FALSE(fs::exists(dir / "in/report.bak"));
  EXPECT_EQ(kestro.Count(Processed("report.csv")), 1u) << kestro.Log();

  std::ofstream(dir / "in/report.csv", std::ios::app) << "MORE-DATA\n";
  EXPECT_TRUE(kestro.WaitForLog(Processed("report.csv"), 2)) << kestro.Log();
}

// What a run whose destination answered "ANSWER" left behind: replacefile's
// backup of `name` (the original data), the answer in its place, and the
// records of both where the service keeps a section's own writes (beside its
// registry state). That run is played here through the same actions, so
// that what follows is the restart alone (http_delivery_e2e_test.cpp has a
// real server answer, and a crash in the middle).
void ReplaceAsAnAnsweringRunDid(const TempDir& dir, const std::string& name) {
  GSettledVersions settled("drop", dir / "archive/KestroTest/drop.settled");
  GFileList files;
  GFileEntry& entry = files.Insert(GFileEntry(GStr(name.c_str())));
  ASSERT_EQ(lstat((dir / ("in/" + name)).c_str(), &entry.status), 0);
  platform::ArchiveAttr archive(kArchiveAttributeName, "");
  GResponseActionList actions;
  actions.Append("200", "replacefile");
  const GStr section("drop");
  const GStr directory((dir / "in").c_str());
  const GStr body("ANSWER");
  GActionScope scope{section, directory, false, files, archive, nullptr, 0, platform::RealFileSystem(), &settled};
  RunActions(actions, scope, entry, 200, &body);
}

// After a restart, even one after a crash, the backup with the original data
// and the answer that replacefile wrote are the section's own: neither is
// delivered again (an answering destination would have its answer written
// over the backup). A change by anyone else is delivered.
TEST(ResponseActionsEndToEnd, WhatReplaceFileWroteIsNotDeliveredAgainAfterARestart) {
  TempDir dir;
  KestroProcess kestro(dir);
  dir.Write("in/report.csv", "ORIGINAL-DATA");
  ReplaceAsAnAnsweringRunDid(dir, "report.csv");
  ASSERT_EQ(ReadFile(dir / "in/report.bak"), "ORIGINAL-DATA");
  kestro.Start("\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n\"response200\"=\"replacefile\"\n");
  // Files are served oldest first: one written now goes after the two.
  dir.Write("in/first.csv", "first");
  ASSERT_TRUE(kestro.WaitForLog(Processed("first.csv"))) << kestro.Log();
  kestro.Kill();
  kestro.Restart();
  dir.Write("in/second.csv", "second");
  ASSERT_TRUE(kestro.WaitForLog(Processed("second.csv"))) << kestro.Log();
  EXPECT_EQ(kestro.Count(Processed("report.bak")), 0u) << kestro.Log();
  EXPECT_EQ(kestro.Count(Processed("report.csv")), 0u) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "in/report.bak"), "ORIGINAL-DATA");
  EXPECT_EQ(ReadFile(dir / "in/report.csv"), "ANSWER");

  std::ofstream(dir / "in/report.bak", std::ios::app) << " and a note";
  ASSERT_TRUE(kestro.WaitForLog(Processed("report.bak"))) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "in/report.bak"), "ORIGINAL-DATA and a note");
  EXPECT_EQ(kestro.Count(Processed("report.csv")), 0u) << kestro.Log();
}

// A crash while a move copies a file to another file system leaves no copy
// behind: the copy has no name until it is complete. The program is killed
// as soon as it opens its copy in the destination (the directory's watch
// reports the open), and the move is finished by the next start.
TEST(ResponseActionsEndToEnd, AKillDuringAMoveAcrossFileSystemsLeavesNoHiddenCopy) {
  TempDir dir;
  TempDir other_file_system("/dev/shm");
  const std::string out = other_file_system / "out";
  fs::create_directories(out);
  platform::UniqueFd watch(inotify_init1(IN_CLOEXEC));
  ASSERT_GE(inotify_add_watch(watch.get(), out.c_str(), IN_OPEN | IN_CREATE), 0);
  KestroProcess kestro(dir);
  kestro.Start("\"url\"=\"null\"\n\"initialdelay\"=dword:00000000\n\"response200\"=\"move " + out + "\"\n");
  const std::string data(64 << 20, 'k');
  dir.Write("big.dat", data);
  fs::rename(dir / "big.dat", dir / "in/big.dat");  // appears whole
  pollfd ready{watch.get(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 20000), 1) << kestro.Log();
  kestro.Kill();

  for (const auto& entry : fs::directory_iterator(out)) {
    EXPECT_EQ(entry.path().filename().string(), "big.dat") << "left by the crash";
  }
  if (!fs::exists(out + "/big.dat")) {
    EXPECT_EQ(fs::file_size(dir / "in/big.dat"), data.size());
  }
  kestro.Restart();
  ASSERT_TRUE(kestro.WaitForLog("moving file")) << kestro.Log();
  EXPECT_FALSE(fs::exists(dir / "in/big.dat"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"big.dat"});
  EXPECT_TRUE(ReadFile(out + "/big.dat") == data);
}

}  // namespace
