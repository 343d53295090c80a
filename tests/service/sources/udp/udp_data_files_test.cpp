// The files that received datagrams become: their contents, their names and
// what happens when a name is taken or the disk is full.
#include "service/sources/udp/udp_data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/hex_text.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/temp_dir.h"

namespace {


// A header row gets CR LF for each LF. In the payload a CR is added only before an LF that has
// none, and a CR without LF stays alone. LiteralBytes() keeps the zero byte, at which a plain
// literal would end.
TEST(UdpDataFiles, HeaderRowsEndInCrLfAndOnlyLoneLineFeedsOfThePayloadChange) {
  const struct {
    std::string payload;
    std::string stored;
  } cases[] = {
      {"", ""},
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},  // not CR CR LF
      {"\n\n", "\r\n\r\n"},
      {"a\rb\r", "a\rb\r"},
      {LiteralBytes("\0\x01\xff\r\r\n"), LiteralBytes("\0\x01\xff\r\r\n")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GUdpDataFiles::Contents("7\nD\n", c.payload), "7\r\nD\r\n" + c.stored);
  }
  // a payload that begins with LF follows the header's LF, which became CR LF
  EXPECT_EQ(GUdpDataFiles::Contents("7\nD\n", "\nx"), "7\r\nD\r\n\r\nx");
}

TEST(UdpDataFiles, NamedAfterTheLocalTimeEachLaterThanTheLast) {
  // Names use local time, so the zone is pinned to make them the same on every machine.
  ScopedTimeZone zone("UTC");
  FakeClock clock(2026, 12, 10, 19, 45, 10, 123456);
  ScopedClock use(clock);
  TempDir dir;
  GUdpDataFiles files(GStr(dir.path().c_str()));
  // The 123456 microseconds are cut to 123 milliseconds. The second name would be equal and moves
  // on to 124; the third follows the last name, not the clock, which is 5 seconds behind by then.
  EXPECT_EQ(files.Write("7\nD\n", "a"), "udp_20261210_194510_123.txt");
  EXPECT_EQ(files.Write("7\nD\n", "b"), "udp_20261210_194510_124.txt") << "same millisecond";
  clock.SetNowMicros(clock.NowMicros() - 5'000'000);
  EXPECT_EQ(files.Write("7\nD\n", "c"), "udp_20261210_194510_125.txt") << "the clock went back";
  EXPECT_EQ(ReadFile(dir / "udp_20261210_194510_124.txt"), "7\r\nD\r\nb");
}

TEST(UdpDataFiles, ATakenNameIsNeverOverwrittenNorWrittenThroughALink) {
  ScopedTimeZone zone("UTC");
  FakeClock clock(2026, 12, 10, 19, 45, 10, 123000);
  ScopedClock use(clock);
  TempDir dir;
  dir.Write("udp_20261210_194510_123.txt", "older data");
  const std::string target = dir.Write("elsewhere", "untouched");
  // Millisecond 123 is taken by a file and 124 by a link. A plain open for writing would follow
  // the link and change its target, so both names are skipped and 125 is used.
  ASSERT_EQ(symlink(target.c_str(), (dir / "udp_20261210_194510_124.txt").c_str()), 0);

  GUdpDataFiles files(GStr(dir.path().c_str()));
  EXPECT_EQ(files.Write("7\nD\n", "new"), "udp_20261210_194510_125.txt");
  EXPECT_EQ(ReadFile(dir / "udp_20261210_194510_123.txt"), "older data");
  EXPECT_EQ(ReadFile(target), "untouched");
  EXPECT_EQ(ReadFile(dir / "udp_20261210_194510_125.txt"), "7\r\nD\r\nnew");
}

TEST(UdpDataFiles, AFileThatCannotBeWrittenWholeIsNotLeftBehind) {
  TempDir dir;
  FaultyFileSystem disk;
  GUdpDataFiles files(GStr(dir.path().c_str()), disk);
  // Six bytes are just the stored header, "7\r\nD\r\n", so the write breaks off where the payload
  // begins.
  disk.FillDiskAfter(6);
  EXPECT_EQ(files.Write("7\nD\n", "more than fits"), "");
  // An empty name means failure and errno tells why, so removing the partial file must not disturb
  // errno.
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no half file for the section to deliver";

  TempDir gone;
  std::filesystem::remove(gone.path());
  GUdpDataFiles nowhere(GStr(gone.path().c_str()));
  EXPECT_EQ(nowhere.Write("7\nD\n", "x"), "");
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
