// End to end through the real "kestro interactive" program: tachograph cards
// in virtual readers of Debian's pcscd (vsmartcard's vpcd driver), each a
// card model speaking vpcd's protocol; "SCardDirectory" receives the card
// files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pcsc/smart_card_connection.h"
#include "tests/fakes/card_file_records.h"
#include "tests/fakes/card_holder.h"
#include "tests/fakes/pcscd_daemon.h"
#include "tests/fakes/virtual_card.h"
#include "tests/service/app/kestro_process.h"

namespace {

using namespace std::chrono_literals;
constexpr int kPort = 35963;

class CardReaderE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    if (!PcscdDaemon::Usable(why_not)) GTEST_SKIP() << why_not;
  }

  void StartKestro() { kestro.Start("\"url\"=\"null\"\n", "", "\"SCardDirectory\"=\"" + cards + "\"\n"); }
  std::vector<std::string> CardFiles() const {
    std::vector<std::string> files;
    if (!std::filesystem::exists(cards)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(cards)) files.push_back(entry.path().string());
    return files;
  }
  // The records of the one file in the card directory.
  std::vector<CardFileRecord> CardFileRecords() const {
    const std::vector<std::string> files = CardFiles();
    EXPECT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
    std::vector<CardFileRecord> records;
    if (files.size() == 1) {
      EXPECT_TRUE(ReadCardFileRecords(ReadFile(files[0]), records)) << "a record is cut short";
    }
    return records;
  }

  PcscdDaemon pcscd;
  TempDir dir;
  const std::string cards = dir / "cards";
  KestroProcess kestro{dir};
  TachographCard model{TachographCard::kDriver};
  VirtualCard card{model};
};

TEST_F(CardReaderE2eTest, ACardPutInYieldsItsCardFileByteForByte) {
  pcscd.Start({"Virtual PCD", kPort});
  StartKestro();
  card.Insert(pcscd, kPort);
  ASSERT_TRUE(kestro.WaitForLog("SCard processing completed!")) << kestro.Log();
  card.Remove();
  EXPECT_EQ(CardFileRecords(), RecordsOfCard(model, kDriverOrder));
  EXPECT_EQ(kestro.Count("SmartCard support detected!"), 1u);
  EXPECT_EQ(kestro.Count("No SmartCard support"), 0u);
}

TEST_F(CardReaderE2eTest, ACardPulledMidDownloadYieldsNoFileAndSaysSo) {
  pcscd.Start({"Virtual PCD", kPort});
  StartKestro();
  model.VanishOnRead(0x0502, 2);
  card.Insert(pcscd, kPort);
  ASSERT_TRUE(kestro.WaitForLog("SCard processing completed!")) << kestro.Log();
  EXPECT_EQ(kestro.Count("SCard removed - reading aborted!"), 1u) << kestro.Log();
  EXPECT_TRUE(CardFiles().empty()) << ::testing::PrintToString(CardFiles());
}

TEST_F(CardReaderE2eTest, PcscdAndAReaderThatComeLaterAreNoticed) {
  StartKestro();
  EXPECT_EQ(kestro.Count("No SmartCard support detected!"), 1u) << kestro.Log();
  pcscd.Start({"Virtual PCD", kPort});
  ASSERT_TRUE(kestro.WaitForLog("Detected SCard reader: Virtual PCD 00 00")) << kestro.Log();

  // The readers of pcscd as it comes back.
  pcscd.Stop();
  pcscd.Start({"Second PCD", kPort});
  ASSERT_TRUE(kestro.WaitForLog("Detected SCard reader: Second PCD 00 00")) << kestro.Log();
  card.Insert(pcscd, kPort);
  ASSERT_TRUE(kestro.WaitForLog("SCard processing completed!")) << kestro.Log();
  card.Remove();
  EXPECT_EQ(CardFileRecords(), RecordsOfCard(model, kDriverOrder));
}

TEST_F(CardReaderE2eTest, StoppingKestroEndsTheMonitorWhateverItWaitsFor) {
  // Waiting for pcscd to start.
  StartKestro();
  EXPECT_TRUE(kestro.StopWithin(10s)) << kestro.Log();

  // Waiting for a card.
  pcscd.Start({"Virtual PCD", kPort});
  kestro.Restart();
  ASSERT_TRUE(kestro.WaitForLog("Detected SCard reader: Virtual PCD 00 01")) << kestro.Log();
  EXPECT_TRUE(kestro.StopWithin(10s)) << kestro.Log();

  // Trying again and again to connect to a card that another program holds.
  card.Insert(pcscd, kPort);
  CardHolder other;
  other.Hold("Virtual PCD 00 00", platform::SmartCardConnection::Share::kExclusive);
  kestro.Restart();
  ASSERT_TRUE(kestro.WaitForLog("SCard inserted!")) << kestro.Log();
  EXPECT_TRUE(kestro.StopWithin(10s)) << kestro.Log();
  EXPECT_EQ(kestro.Count("exits ###"), 3u) << kestro.Log();
  EXPECT_TRUE(CardFiles().empty());
}

}  // namespace
