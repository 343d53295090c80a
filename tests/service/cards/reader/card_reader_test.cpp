// The card downloader against Debian's pcscd with vpcd's virtual readers and
// virtual tachograph cards built on the card model.
#include "service/cards/reader/card_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/pcsc/smart_card_codes.h"
#include "platform/pcsc/smart_card_connection.h"
#include "tests/fakes/card_file_records.h"
#include "tests/fakes/card_holder.h"
#include "tests/fakes/faulty_file_system.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/pcscd_daemon.h"
#include "tests/fakes/recording_beeper.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/virtual_card.h"

namespace {

using namespace std::chrono_literals;
using Notes = std::vector<std::string>;
using platform::SmartCardConnection;

// The port of the first reader, "Virtual PCD 00 00". The second one, "Virtual PCD 00 01", is
// reached on the next port.
constexpr int kPort = 35963;
const std::string kReader = "Virtual PCD 00 00";

// A note is written as pitch and length, with "-" for a rest. The tunes of a session follow one
// another: inserted, selected, then the outcome. A card refused before it is read gets no selected
// tune.
const Notes kInsertedTune = {"880/100", "-/100"};
const Notes kSelectedTune = {"880/100", "1320/200"};
const Notes kCompleteTune = {"1320/100", "880/100", "1760/100", "880/100", "1760/200"};
const Notes kIncompleteTune = {"1320/100", "880/100", "1760/100", "440/600"};
const Notes kNotDownloadedTune = {"880/100", "440/300", "-/100", "440/300", "-/100", "440/400"};
const Notes kNotStartedTune = {"880/100", "440/400"};
const Notes kLowSpaceTune = {"440/400", "-/100", "440/400", "-/100", "440/400"};

Notes Tunes(std::initializer_list<Notes> tunes) {
  Notes notes;
  for (const Notes& tune : tunes) notes.insert(notes.end(), tune.begin(), tune.end());
  return notes;
}

size_t CountLogged(const std::string& message) {
  const std::vector<std::string> messages = LoggedMessages();
  // Compares whole messages, so a longer line that merely contains the text is not counted. A
  // message with a changing part, such as a file name with the time in it, has to be looked for by
  // its beginning instead.
  return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

std::string Logged() {
  std::string text;
  for (const std::string& message : LoggedMessages()) text += message + "\n";
  return text;
}

// Polls the captured log until `message` stands in it `times` times (a
// passing test goes on as soon as it does; loaded machines are slow).
bool WaitForLog(const std::string& message, size_t times = 1) {
  // The steady clock keeps the 20 seconds independent of changes to the system time. Counts run
  // over the whole test, so waiting for a second session means asking for two.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (CountLogged(message) < times) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The files below `directory`, hidden ones too, relative to it.
std::vector<std::string> FilesBelow(const std::string& directory) {
  std::vector<std::string> files;
  // The directory may not exist yet when nothing has been written, and the iterator would throw
  // then. That case counts as no files.
  if (!std::filesystem::exists(directory)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), directory).string());
  }
  return files;
}

class CardReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    // Without a usable pcscd the test body is skipped, but TearDown still runs, which is why
    // ExpectStops accepts a missing reader.
    if (!PcscdDaemon::Usable(why_not)) GTEST_SKIP() << why_not;
    ClearLoggedMessages();
  }
  void TearDown() override { ExpectStops(); }

  void StartReader(bool beeps = true) {
    CardReaderParts parts;
    parts.beeper = &speaker;
    parts.files = &files;
    // A short pause between connection attempts keeps the tests with a held card brief.
    parts.retry_pause_ms = 20;
    reader = std::make_unique<GCardReader>(CardReaderSettings{GStr(cards.c_str()), beeps, GStr()}, parts);
  }
  // Starts the downloader while another program holds the card with `share`.
  void StartWithTheCardHeld(SmartCardConnection::Share share) {
    // The order matters: the other program must hold the card before the downloader starts, or the
    // downloader could connect first and meet no conflict.
    pcscd.Start({"Virtual PCD", kPort});
    card.Insert(pcscd, kPort);
    other_program.Hold(kReader, share);
    StartReader();
  }
  // Puts the card in and waits until its session is over.
  void ReadCard(size_t session = 1) {
    card.Insert(pcscd, kPort);
    // `session` is the number of sessions finished since the log was cleared, this one included. A
    // failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_TRUE(WaitForLog("SCard processing completed!", session)) << Logged();
  }
  // Stops the downloader, which must end without waiting for anything.
  void ExpectStops() {
    if (!reader) return;
    // The reader is destroyed on another thread so that the wait can be timed. After 10 seconds
    // the failure is reported, though the future's destructor still waits for that thread to
    // finish. A second call finds no reader and returns at once, so TearDown may follow a test
    // that has already stopped it.
    auto stopped = std::async(std::launch::async, [this] { reader.reset(); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready) << "the monitor thread did not end";
  }
  std::vector<CardFileRecord> RecordsOfTheOnlyFile() {
    const std::vector<std::string> written = FilesBelow(cards);
    EXPECT_EQ(written.size(), 1u) << ::testing::PrintToString(written);
    std::vector<CardFileRecord> records;
    // The count was only an EXPECT, so this check keeps written[0] from being used on an empty
    // list.
    if (written.size() == 1) {
      EXPECT_TRUE(ReadCardFileRecords(ReadFile(cards + "/" + written[0]), records));
    }
    return records;
  }

  ScopedRegistry registry{""};
  PcscdDaemon pcscd;
  TempDir dir;
  const std::string cards = dir / "cards";
  FaultyFileSystem files;
  RecordingBeeper speaker;
  TachographCard model{TachographCard::kDriver};
  VirtualCard card{model};
  CardHolder other_program;
  // Declared last and therefore destroyed first, since it was given pointers to `files` and
  // `speaker`.
  std::unique_ptr<GCardReader> reader;
};

TEST_F(CardReaderTest, ACardPutInIsDownloadedIntoItsCardFile) {
  pcscd.Start({"Virtual PCD", kPort});
  StartReader();
  EXPECT_TRUE(reader->HasContext());
  ReadCard();
  card.Remove();
  ASSERT_TRUE(WaitForLog("SCard removed!")) << Logged();

  EXPECT_EQ(RecordsOfTheOnlyFile(), RecordsOfCard(model, kDriverOrder));
  const std::vector<std::string> written = FilesBelow(cards);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].substr(0, 2), "C_");
  // The name on the card has the single byte 0xFC; in the file name it must have become the UTF-8
  // pair C3 BC.
  EXPECT_NE(written[0].find("_A_M\xC3\xBCller_D000000123456701.DDD"), std::string::npos) << written[0];
  EXPECT_TRUE(model.DownloadTime().has_value()) << "the download time is written into the driver card";
  EXPECT_EQ(speaker.Notes(), Tunes({kInsertedTune, kSelectedTune, kCompleteTune}));
  for (const char* line : {"SmartCard support detected!", "Detected SCard reader: Virtual PCD 00 00",
                           "Detected SCard reader: Virtual PCD 00 01", "SCard inserted!"}) {
    EXPECT_EQ(CountLogged(line), 1u) << line << "\n" << Logged();
  }
}

TEST_F(CardReaderTest, ACardPulledMidDownloadLeavesNoFile) {
  pcscd.Start({"Virtual PCD", kPort});
  StartReader();
  // The card disappears at the third read of EF 0504, after the application was selected. That is
  // why the selected tune is heard before the one for a card not downloaded.
  model.VanishOnRead(0x0504, 3);
  ReadCard();
  card.WaitUntilGone();
  EXPECT_EQ(CountLogged("SCard removed - reading aborted!"), 1u) << Logged();
  EXPECT_TRUE(FilesBelow(cards).empty()) << ::testing::PrintToString(FilesBelow(cards));
  EXPECT_EQ(speaker.Notes(), Tunes({kInsertedTune, kSelectedTune, kNotDownloadedTune}));
  EXPECT_TRUE(WaitForLog("SCard removed!")) << Logged();
}

TEST_F(CardReaderTest, AnIncompleteDownloadIsWrittenAsAnErrorFile) {
  pcscd.Start({"Virtual PCD", kPort});
  StartReader();
  // The EFs can all be read, but the download time cannot be written. That alone makes the
  // download incomplete, and the file is kept under the ERR_ prefix.
  model.RefuseDownloadTime();
  ReadCard();
  card.Remove();
  const std::vector<std::string> written = FilesBelow(cards);
  ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(written);
  EXPECT_TRUE(written[0].starts_with("ERR_C_")) << written[0];
  EXPECT_EQ(speaker.Notes(), Tunes({kInsertedTune, kSelectedTune, kIncompleteTune}));
}

TEST_F(CardReaderTest, ACardFileThatCannotBeWrittenIsLoggedAndLeavesNothing) {
  pcscd.Start({"Virtual PCD", kPort});
  StartReader();
  // One open is let through before the failure. The selected tune shows that the card was read in
  // between, so the download is lost only at the writing, and no partial file may remain.
  files.Fail(FaultyFileSystem::kOpen, ENOSPC, 1);  // the probe passes, the card file fails
  ReadCard();
  card.Remove();
  EXPECT_TRUE(FilesBelow(cards).empty()) << ::testing::PrintToString(FilesBelow(cards));
  const std::vector<std::string> messages = LoggedMessages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.starts_with("Writing to file '"); }))
      << Logged();
  EXPECT_EQ(speaker.Notes(), Tunes({kInsertedTune, kSelectedTune, kNotStartedTune, kNotDownloadedTune}));
}

TEST_F(CardReaderTest, ACardIsRefusedUnreadWhenTheDirectoryIsFullOrUnwritable) {
  pcscd.Start({"Virtual PCD", kPort});
  StartReader();
  // Too little space is noticed before the card is touched, so the inserted tune is followed
  // directly by the warning.
  files.ReportFreeSpace(4096);
  ReadCard(1);
  EXPECT_EQ(CountLogged("WARNING: Writable space on " + cards + " is only 4096 bytes!"), 1u) << Logged();
  EXPECT_EQ(speaker.Notes(), Tunes({kInsertedTune, kLowSpaceTune}));

  card.Remove();
  ASSERT_TRUE(WaitForLog("SCard removed!")) << Logged();
  // Plenty of space again, so that only the failing probe can refuse the second card. The notes
  // are cleared for the same reason: the next comparison is about the second session alone.
  files.ReportFreeSpace(1ull << 40);
  files.Fail(FaultyFileSystem::kOpen, EACCES);  // the probe
  speaker.Clear();
  ReadCard(2);
  EXPECT_EQ(speaker.Notes(), Tunes({kInsertedTune, kNotStartedTune}));
  card.Remove();
  // Looked at after both sessions, so it covers the full directory as well as the unwritable one.
  EXPECT_TRUE(model.Commands().empty()) << "the card was not read";
  EXPECT_TRUE(FilesBelow(cards).empty());
}

TEST_F(CardReaderTest, ACardHeldSharedByAnotherProgramIsReadSharedAfterTheExclusiveAttempts) {
  // A card held shared refuses an exclusive connection but admits another shared one, so the
  // download can only succeed by falling back.
  StartWithTheCardHeld(SmartCardConnection::Share::kShared);
  ASSERT_TRUE(WaitForLog("SCard processing completed!")) << Logged();
  EXPECT_EQ(RecordsOfTheOnlyFile(), RecordsOfCard(model, kDriverOrder));
}

TEST_F(CardReaderTest, TheConnectionRetriesEndWhenTheCardHeldByAnotherProgramIsPulled) {
  StartWithTheCardHeld(SmartCardConnection::Share::kExclusive);
  // Once this line is logged the downloader has noticed the card, which the other program holds
  // exclusively. Pulling it now must end the attempts, and the session closes with the tune for a
  // download not started.
  ASSERT_TRUE(WaitForLog("SCard inserted!")) << Logged();
  card.Remove();
  ASSERT_TRUE(WaitForLog("SCard processing completed!")) << Logged();
  EXPECT_EQ(speaker.Notes(), Tunes({kInsertedTune, kNotStartedTune}));
  EXPECT_TRUE(FilesBelow(cards).empty());
}

TEST_F(CardReaderTest, StoppingEndsTheConnectionRetriesForACardHeldByAnotherProgram) {
  StartWithTheCardHeld(SmartCardConnection::Share::kExclusive);
  ASSERT_TRUE(WaitForLog("SCard inserted!")) << Logged();
  ExpectStops();
  EXPECT_TRUE(FilesBelow(cards).empty());
}

TEST_F(CardReaderTest, StoppingEndsTheWaitForPcscdAndTheWaitOnTheReaders) {
  // No pcscd runs yet, so there is no context and the monitor waits for the service. The second
  // half stops it while it waits on readers instead; both waits have to be interruptible.
  StartReader();
  EXPECT_FALSE(reader->HasContext());
  ExpectStops();
  pcscd.Start({"Virtual PCD", kPort});
  StartReader();
  ASSERT_TRUE(reader->HasContext());
  ExpectStops();
}

TEST_F(CardReaderTest, PcscdThatStartsLaterAndReadersThatComeWithItAreWatched) {
  StartReader();
  EXPECT_FALSE(reader->HasContext());
  pcscd.Start({"Virtual PCD", kPort});
  ASSERT_TRUE(WaitForLog("SmartCard support detected!")) << Logged();
  EXPECT_TRUE(reader->HasContext());
  ReadCard(1);
  card.Remove();
  ASSERT_TRUE(WaitForLog("SCard removed!")) << Logged();
  // Clears away the file of the first session, so that the only file found at the end comes from
  // the session after the restart.
  std::filesystem::remove_all(cards);

  // pcscd comes back with other readers: the monitor loses its context,
  // finds pcscd again and watches the new readers.
  pcscd.Stop();
  pcscd.Start({"Second PCD", kPort});
  ASSERT_TRUE(WaitForLog("Detected SCard reader: Second PCD 00 00")) << Logged();
  // Two, because the support is reported anew each time a context is gained: once at the first
  // start and once after the restart.
  EXPECT_EQ(CountLogged("SmartCard support detected!"), 2u) << Logged();
  card.Insert(pcscd, kPort);
  ASSERT_TRUE(WaitForLog("SCard processing completed!", 2)) << Logged();
  card.Remove();
  EXPECT_EQ(RecordsOfTheOnlyFile(), RecordsOfCard(model, kDriverOrder));
}

TEST_F(CardReaderTest, EachReaderIsWatched) {
  pcscd.Start({"Virtual PCD", kPort});
  StartReader();
  // The card goes into the second reader while the first stays empty, so watching only the first
  // one would time out here.
  card.Insert(pcscd, kPort + 1);  // "Virtual PCD 00 01"
  ASSERT_TRUE(WaitForLog("SCard processing completed!")) << Logged();
  card.Remove();
  EXPECT_EQ(RecordsOfTheOnlyFile(), RecordsOfCard(model, kDriverOrder));
}

TEST_F(CardReaderTest, ACardOfAnUnknownTypeIsRegisteredOnce) {
  pcscd.Start({"Virtual PCD", kPort});
  StartReader(false);
  ReadCard(1);
  card.Remove();
  ASSERT_TRUE(WaitForLog("SCard removed!")) << Logged();
  // The same card a second time: its type is known by now, so the two log lines below must still
  // stand at one.
  ReadCard(2);
  EXPECT_EQ(CountLogged("SCard: card has not been seen before - disabling PnP"), 1u) << Logged();
  EXPECT_EQ(CountLogged("SCard: PnP successfully disabled!"), 1u) << Logged();

  const std::shared_ptr<const platform::RegNode> view = platform::RegistryStore::Default().Snapshot();
  const platform::RegNode* types =
      view->Find({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Microsoft", "Cryptography", "Calais", "SmartCards"});
  ASSERT_NE(types, nullptr);
  // Two insertions have left a single entry, and begin() below relies on there being one.
  ASSERT_EQ(types->children().size(), 1u);
  const platform::RegNode& type = *types->children().begin()->second;
  EXPECT_TRUE(type.name().starts_with("VelmoCard-")) << type.name();
  EXPECT_EQ(type.name().size(), std::string("VelmoCard-").size() + 36) << type.name();
  ASSERT_NE(type.FindValue("ATR"), nullptr);
  // The ATR is what a card type is recognised by, so the entry has to hold the bytes this card
  // answers with.
  EXPECT_EQ(type.FindValue("ATR")->data, VirtualCard::TachographAtr());
  ASSERT_NE(type.FindValue("Crypto Provider"), nullptr);
  // The text has 14 characters; the fifteenth byte is the terminating NUL that is stored with a
  // registry string.
  EXPECT_EQ(type.FindValue("Crypto Provider")->data, std::string("$DisableSCPnP$", 15));
}

}  // namespace
