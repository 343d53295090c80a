/*
 * Checks how a card's data reaches its directory: the date pattern is expanded, the bytes go to a
 * hidden file in pieces, and a sync and a rename make it appear under its final name. The fixture
 * fixes the clock and time zone so that dated paths are known. A file system that can be told to
 * fail counts calls and injects errors, and the tests then look at what is left on disk and in the
 * log. The last test joins a simulated card, its download, the file name and the written file.
 */
#include "service/cards/card_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "service/cards/card_download.h"
#include "service/cards/card_name.h"
#include "tests/fakes/card_file_records.h"
#include "tests/fakes/fake_card_channel.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/tachograph_card.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Every entry below `directory`, hidden ones too, relative to it.
std::set<std::string> EntriesBelow(const std::string& directory) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    // Directories are left out, so an empty result means that no file is left, though made
    // directories may remain.
    if (!entry.is_directory()) entries.insert(std::filesystem::relative(entry.path(), directory).string());
  }
  return entries;
}

// The buffer is returned as a bare pointer to a new object; the callers put it straight into a
// refptr, which then keeps it alive.
GDataBuffer* BufferOf(const std::string& bytes) {
  auto* buffer = new GDataBuffer();
  buffer->Write(bytes.data(), static_cast<int>(bytes.size()));
  return buffer;
}

std::string SomeBytes(size_t size) {
  std::string bytes(size, '\0');
  // The first term alone repeats every 256 bytes; the second shifts each block. Bytes 4096 apart
  // therefore differ by 16, and a piece written twice or in the wrong order does not compare
  // equal.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  return bytes;
}

class CardDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearLoggedMessages(); }

  ScopedTimeZone zone_{"UTC"};
  FakeClock clock_{2024, 3, 5, 8, 30, 15};
  // Declared after clock_, so it is destroyed first and the clock outlives its use.
  ScopedClock use_clock_{clock_};
  TempDir temp_;
  FaultyFileSystem files_;
};

TEST_F(CardDirectoryTest, WritesTheCardFileIntoTheDatedDirectoryInPieces) {
  const std::string bytes = SomeBytes(10000);
  refptr<GDataBuffer> output = BufferOf(bytes);
  CardDirectory directory(GStr((temp_ / "cards/%Y/%m").c_str()), files_);
  // The name is taken as it stands: a "%" in it is no date pattern.
  ASSERT_TRUE(directory.Write("C_20240305_0830_100%d.DDD", *output));
  EXPECT_EQ(EntriesBelow(temp_.path()), (std::set<std::string>{"cards/2024/03/C_20240305_0830_100%d.DDD"}));
  EXPECT_EQ(ReadFile(temp_ / "cards/2024/03/C_20240305_0830_100%d.DDD"), bytes);
  EXPECT_EQ(files_.Calls(FaultyFileSystem::kWrite), 3);  // 4096, 4096, 1808
  EXPECT_EQ(files_.Calls(FaultyFileSystem::kSync), 1);
}

TEST_F(CardDirectoryTest, ReplacesAFileOfTheSameName) {
  temp_.Write("C_x.DDD", "old");
  refptr<GDataBuffer> output = BufferOf("new");
  ASSERT_TRUE(CardDirectory(GStr(temp_.path().c_str()), files_).Write("C_x.DDD", *output));
  EXPECT_EQ(ReadFile(temp_ / "C_x.DDD"), "new");
  EXPECT_EQ(EntriesBelow(temp_.path()), (std::set<std::string>{"C_x.DDD"}));
}

TEST_F(CardDirectoryTest, NeverWritesThroughALinkPlantedUnderTheHiddenName) {
  const std::string victim = temp_.Write("victim", "keep me");
  // The hidden name is the file name with a dot before it and ".kestro-part" after it. A link
  // already lying there must be replaced, not followed, or the card's bytes would end up in the
  // victim file.
  ASSERT_EQ(symlink(victim.c_str(), (temp_ / ".C_x.DDD.kestro-part").c_str()), 0);
  refptr<GDataBuffer> output = BufferOf("card");
  ASSERT_TRUE(CardDirectory(GStr(temp_.path().c_str()), files_).Write("C_x.DDD", *output));
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_EQ(ReadFile(temp_ / "C_x.DDD"), "card");
  EXPECT_EQ(EntriesBelow(temp_.path()), (std::set<std::string>{"C_x.DDD", "victim"}));
}

TEST_F(CardDirectoryTest, AFailedWriteLeavesNoFileBehind) {
  struct Case {
    const char* name;
    FaultyFileSystem::Call call;
    int error;
    int pass;
  };
  const Case cases[] = {
      {"cannot create", FaultyFileSystem::kOpen, EACCES, 0},
      {"disk full in the second piece", FaultyFileSystem::kWrite, ENOSPC, 1},
      {"sync", FaultyFileSystem::kSync, EIO, 0},
      {"rename", FaultyFileSystem::kRename, EIO, 0},
  };
  const std::string bytes = SomeBytes(6000);
  refptr<GDataBuffer> output = BufferOf(bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLoggedMessages();
    // A new file system for each case keeps one case's fault and call counts out of the next.
    FaultyFileSystem files;
    // The pass count lets that many calls succeed first. The 6000 bytes go out as 4096 and 1904,
    // so a pass of 1 makes the second write fail, when the hidden file already has content.
    files.Fail(c.call, c.error, c.pass);
    EXPECT_FALSE(CardDirectory(GStr(temp_.path().c_str()), files).Write("C_x.DDD", *output));
    // Hidden files are listed too, so this also proves that the partly written file was removed.
    EXPECT_TRUE(EntriesBelow(temp_.path()).empty());
    const std::vector<std::string> logged = LoggedMessages();
    ASSERT_EQ(logged.size(), 1u);
    // The message names the final path, although the bytes were going to the hidden file.
    EXPECT_EQ(logged[0].rfind("Writing to file '" + (temp_ / "C_x.DDD") + "' failed: ", 0), 0u) << logged[0];
  }
}

TEST_F(CardDirectoryTest, RoomIsMeasuredInTheExpandedDirectory) {
  struct Case {
    const char* name;
    uint64_t free_bytes;
    bool has_room;
  };
  const Case cases[] = {
      {"plenty", 200 * 1024 * 1024, true},
      {"exactly 100 MB", CardDirectory::kMinimumFreeBytes, true},
      {"one byte less", CardDirectory::kMinimumFreeBytes - 1, false},
  };
  // The dated directory does not exist yet: its nearest parent is asked.
  const std::string pattern = temp_ / "cards/%Y/%m";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLoggedMessages();
    files_.ReportFreeSpace(c.free_bytes);
    // The limit itself still counts as room: 104857600 bytes pass, and 104857599 bytes give the
    // warning with that number.
    EXPECT_EQ(CardDirectory(GStr(pattern.c_str()), files_).HasRoom(), c.has_room);
    if (c.has_room) {
      EXPECT_TRUE(LoggedMessages().empty());
    } else {
      EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{"WARNING: Writable space on " + temp_.path() +
                                                            "/cards/2024/03 is only 104857599 bytes!"}));
    }
  }
  FaultyFileSystem unknown;
  unknown.Fail(FaultyFileSystem::kFreeSpace, EIO);
  // When the free space cannot be found out, the answer is still that there is room, so a failed
  // query does not hold back a card.
  EXPECT_TRUE(CardDirectory(GStr(pattern.c_str()), unknown).HasRoom());
}

TEST_F(CardDirectoryTest, TheProbeMakesTheDirectoryAndLeavesNothing) {
  // The start time comes from the fixed clock and gives the probe's file its name: 5 March 2024,
  // 08:30:15 becomes 240305_083015.
  GDateTime start;
  start.SetNow();
  ASSERT_TRUE(CardDirectory(GStr((temp_ / "cards/%Y").c_str()), files_).Probe(start));
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "cards/2024"));
  // The probe's own file is gone again, while the directory made for it stays.
  EXPECT_TRUE(EntriesBelow(temp_.path()).empty());

  files_.Fail(FaultyFileSystem::kOpen, EACCES);
  EXPECT_FALSE(CardDirectory(GStr(temp_.path().c_str()), files_).Probe(start));
  const std::vector<std::string> logged = LoggedMessages();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("Writing to file '" + (temp_ / ".scard_240305_083015.tmp") + "' failed: ", 0), 0u)
      << logged[0];
}

// A card session's end, as the reader does it: the download, then its file.
TEST_F(CardDirectoryTest, ADownloadedCardReadsBackRecordByRecord) {
  struct Case {
    const char* name;
    int card_type;
    std::string file_name;  // without its serial number, for a card named by it
    std::vector<uint16_t> read_whole;
    const char* error;
  };
  const Case cases[] = {
      {"driver card", TachographCard::kDriver, "C_20240305_0830_A_M\xC3\xBCller_D000000123456701.DDD",
       {0x0002, 0x0005, 0x0501, 0xC100, 0xC108, 0x0520, 0x0521, 0x0502, 0x0503, 0x0504, 0x0505, 0x0506, 0x0507, 0x0508,
        0x0522},
       nullptr},
      {"card type 5", 5, "ERR_C_20240305_0830_", {0x0002, 0x0005, 0x0501},
       "Card type 5 is not supported!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir target;
    TachographCard card(TachographCard::kDriver);
    // The card is built as a driver card and only its type is changed, so the second case differs
    // from the first in nothing but the type.
    card.SetCardType(static_cast<uint8_t>(c.card_type));
    ModelCardChannel channel(card);
    std::atomic<bool> stopping{false};
    GCardDownload download(channel, "", stopping);
    GDateTime start;
    start.SetNow();

    const int result = download.DownloadCard();
    // Only this result means there is nothing to write; an incomplete download still gets its
    // file.
    ASSERT_NE(result, kCardNotDownloaded);
    // The incomplete flag is what puts ERR_ in front of the name in the second case.
    const GStr name = CardFileName(result == kCardIncomplete, start, download.CardName());
    ASSERT_TRUE(CardDirectory(GStr(target.path().c_str())).Write(name, download.Output()));

    // The second case's card is named by its serial number, which is known only from the card
    // object, so the expected name is completed here.
    const std::string file_name = c.error == nullptr ? c.file_name : c.file_name + card.SerialNumberHex() + ".DDD";
    EXPECT_EQ(EntriesBelow(target.path()), std::set<std::string>{file_name});
    std::vector<CardFileRecord> records;
    ASSERT_TRUE(ReadCardFileRecords(ReadFile(target / file_name), records));
    std::vector<CardFileRecord> expected = RecordsOfCard(card, c.read_whole);
    // A failed download ends with one more record that carries the error text, after the records
    // that were read whole.
    if (c.error != nullptr) expected.push_back({0x0501, 0xFF, c.error});
    // The vectors are compared in order, so a record that is missing, doubled or misplaced fails
    // the test.
    EXPECT_EQ(records, expected);
  }
}

}  // namespace
