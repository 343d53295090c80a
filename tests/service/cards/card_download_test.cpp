/*
 * Runs the card downloader against a modelled tachograph card and checks its records, its log, the
 * card name and the commands the card received. The fixture tests build a card, break or limit it
 * where needed, and call Download, which runs one download and copies the outcome into fixture
 * members before the downloader is destroyed. The tests at the end use a scripted channel to check
 * Transmit and AddError without a download around them. The stop flag and the hook outlive a call,
 * so a loop over cards has to reset them.
 */
#include "service/cards/card_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/fakes/card_file_records.h"
#include "tests/fakes/fake_card_channel.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/tachograph_card.h"

namespace {

// The type byte of a record: the contents of an EF, its signature, or the text of an error. An
// error record carries the EF concerned, or 0xFFFF when the transmission itself failed.
constexpr uint8_t kData = 0;
constexpr uint8_t kSignature = 1;
constexpr uint8_t kError = 0xFF;

std::string BytesOf(const GDataBuffer& buffer) {
  std::string bytes(static_cast<size_t>(buffer.GetLength()), '\0');
  buffer.CopyOut(0, bytes.data(), buffer.GetLength());
  return bytes;
}

// The EFs the card was asked to select, in order.
std::vector<uint16_t> SelectedEfs(const TachographCard& card) {
  std::vector<uint16_t> ids;
  for (const std::string& command : card.Commands()) {
    // Only a SELECT by file identifier counts: 00 A4 02 0C, a length of 2 and the identifier,
    // seven bytes in all. The select of DF Tachograph does not match and is missing from the list.
    // The pattern starts with a NUL, hence the explicit length 5.
    if (command.size() == 7 && command.compare(0, 5, std::string("\x00\xA4\x02\x0C\x02", 5)) == 0) {
      // The identifier is sent high byte first, so 05 01 becomes 0x0501. The casts to uint8_t keep
      // a byte above 0x7F from being sign-extended where char is signed.
      ids.push_back(static_cast<uint16_t>(static_cast<uint8_t>(command[5]) << 8 | static_cast<uint8_t>(command[6])));
    }
  }
  return ids;
}

class CardDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearLoggedMessages(); }

  // Downloads `card` and reads the records of the result back.
  int Download(TachographCard& card, const char* exclude = "") {
    ModelCardChannel channel(card);
    return Download(channel, exclude);
  }
  // Takes name, removal flag and records from a new GCardDownload while it still exists. Loops
  // compare records_ after each call, so parsing has to replace the earlier records and not add to
  // them. The output must parse even after a failed or aborted download.
  int Download(CardChannel& channel, const char* exclude = "") {
    GCardDownload download(channel, exclude, stopping_);
    if (on_selected_) download.SetTachographSelectedHook(on_selected_);
    const int result = download.DownloadCard();
    card_name_ = download.CardName().str();
    removed_ = download.CardRemoved();
    EXPECT_TRUE(ReadCardFileRecords(BytesOf(download.Output()), records_));
    return result;
  }

  std::vector<CardFileRecord> ErrorRecords() const {
    std::vector<CardFileRecord> errors;
    for (const CardFileRecord& record : records_) {
      if (record.type == kError) errors.push_back(record);
    }
    return errors;
  }

  // Declared before use_clock_, which is built from it: members are destroyed in reverse order, so
  // the clock outlives its use.
  FakeClock clock_{2024, 3, 5, 8, 30, 15};
  ScopedClock use_clock_{clock_};
  std::atomic<bool> stopping_{false};
  std::function<void()> on_selected_;
  std::vector<CardFileRecord> records_;
  std::string card_name_;
  bool removed_ = false;
};

// One card type with what its download should give. `order` points to the EFs in the order they
// are read, and an empty card_name stands for a name made of the chip's serial number.
struct CardTypeCase {
  const char* name;
  TachographCard::Type type;
  const std::vector<uint16_t>* order;
  const char* card_name;
  bool takes_download_time;
};

TEST_F(CardDownloadTest, EveryCardTypeIsReadInItsOrderWithSignaturesAndNamed) {
  const CardTypeCase cases[] = {
      {"driver", TachographCard::kDriver, &kDriverOrder, "A_M\xFCller_D000000123456701", true},
      // A workshop card keeps its workshop's name where a driver card keeps the holder's: named by card number.
      {"workshop", TachographCard::kWorkshop, &kWorkshopOrder, "W000000987654300", false},
      {"control", TachographCard::kControl, &kControlOrder, "", false},
      {"company", TachographCard::kCompany, &kCompanyOrder, "", false},
  };
  for (const CardTypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TachographCard card(c.type);
    // Without Identification read: the chip's serial number.
    const std::string expected_name = *c.card_name != '\0' ? c.card_name : card.SerialNumberHex();

    EXPECT_EQ(Download(card), kCardComplete);
    EXPECT_EQ(records_, RecordsOfCard(card, *c.order));
    EXPECT_EQ(card_name_, expected_name);
    if (c.takes_download_time) {
      EXPECT_EQ(card.DownloadTime(), static_cast<uint32_t>(platform::Now()));
      const auto now = static_cast<uint32_t>(platform::Now());
      // EF Card_Download holds the time as four bytes, most significant first.
      EXPECT_EQ(card.File(0x050E), (std::string{static_cast<char>(now >> 24), static_cast<char>(now >> 16),
                                                static_cast<char>(now >> 8), static_cast<char>(now)}));
      // The time is written after the reading, so no other EF is selected after this one.
      EXPECT_EQ(SelectedEfs(card).back(), 0x050E);
    } else {
      EXPECT_FALSE(card.DownloadTime().has_value());
    }
  }
}

TEST_F(CardDownloadTest, LogsTheDownloadAsItGoes) {
  TachographCard card(TachographCard::kDriver);
  EXPECT_EQ(Download(card), kCardComplete);
  // EF 0504 has 13780 bytes here: 53 reads of 256 reach position 13568 and the next one returns
  // the remaining 212. That short answer does not end the file; the read at 13780 does, with
  // 0x6B00.
  for (const char* line : {"SCard: selecting DF Tachograph", "SCard: Selected file 0504",
                           "SCard: Read 212 of 256 bytes from pos 13568 gave status 0x0000",
                           "SCard: Read 0 of 256 bytes from pos 13780 gave status 0x6B00", "SCard: read 13780 bytes",
                           "SCard: Found card D000000123456701", "SCard: Found card holder M\xFCller,Anna Lena"}) {
    EXPECT_EQ(CountLogged(line), 1) << line;
  }
}

TEST_F(CardDownloadTest, WrongLengthAnswersAreReadOnWithTheLengthTheCardTakes) {
  struct Case {
    const char* name;
    size_t card_gives;
    TachographCard::LongRead how;
    std::vector<int> lengths;  // of the reads of EF 0521 (53 bytes)
    const char* logged;
    int times_logged;
  };
  // EF 0521 has 53 bytes. With 6Cxx the card names the length: 0x6C35 means 53, and the second
  // read of 53 finds the end. With 6700 the length is halved until the card takes it, and stays
  // there: 256, 128 and 64 fail, then 32, 16, 4 and 1 succeed and add up to 53, and the last 1
  // finds the end. The 15 logged steps to 128 cover the whole card, since an EF starts again at
  // 256.
  const Case cases[] = {
      {"6Cxx", 128, TachographCard::LongRead::kHintLength, {256, 53, 53},
       "SCard: read returned 0x6C35, retrying with length 53", 1},
      {"6700", 64, TachographCard::LongRead::kWrongLength, {256, 128, 64, 32, 32, 16, 16, 8, 4, 4, 2, 1, 1},
       "SCard: read returned 0x6700, retrying with length 128", 15},
      {"short", 64, TachographCard::LongRead::kGiveWhatFits, {256, 256}, "retrying", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLoggedMessages();
    TachographCard card(TachographCard::kDriver);
    card.LimitReads(c.card_gives, c.how);
    EXPECT_EQ(Download(card), kCardComplete);
    EXPECT_EQ(records_, RecordsOfCard(card, kDriverOrder));
    std::vector<int> lengths;
    for (const TachographCard::Read& read : card.Reads()) {
      if (read.ef == 0x0521) lengths.push_back(read.length);
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(CountLogged(c.logged), c.times_logged);
  }
}

TEST_F(CardDownloadTest, SixCxxKeepsTheLengthForTheRestOfTheFile) {
  TachographCard card(TachographCard::kDriver);
  card.LimitReads(0x80, TachographCard::LongRead::kHintLength);
  EXPECT_EQ(Download(card), kCardComplete);
  EXPECT_EQ(records_, RecordsOfCard(card, kDriverOrder));
  std::vector<std::pair<size_t, int>> reads;
  for (const TachographCard::Read& read : card.Reads()) {
    if (read.ef == 0x0502) reads.emplace_back(read.offset, read.length);
  }
  // 1728 bytes: 256 refused with 6C80, 13 reads of 128, the last 64 after a 6C40, then the end.
  ASSERT_EQ(reads.size(), 17u);
  EXPECT_EQ(reads[0], std::make_pair(size_t{0}, 256));
  EXPECT_EQ(reads[1], std::make_pair(size_t{0}, 128));
  EXPECT_EQ(reads[13], std::make_pair(size_t{1536}, 128));
  EXPECT_EQ(reads[14], std::make_pair(size_t{1664}, 128));
  EXPECT_EQ(reads[15], std::make_pair(size_t{1664}, 64));
  EXPECT_EQ(reads[16], std::make_pair(size_t{1728}, 64));
  int longer_than_128 = 0;
  // The comparison adds 0 or 1. An EF longer than 128 bytes meets 6C80 once, as the length then
  // stays; a shorter one is told its own size, such as 6C35 for 53 bytes.
  for (uint16_t id : kDriverOrder) longer_than_128 += card.File(id).size() > 128;
  EXPECT_EQ(CountLogged("SCard: read returned 0x6C80, retrying with length 128"), longer_than_128);
}

TEST_F(CardDownloadTest, AtLengthOneTheFileEnds) {
  // A card that calls every length wrong: every EF is read down to Le 1 and
  // ends empty; an empty Application_Identification names no card type.
  TachographCard card(TachographCard::kDriver);
  card.LimitReads(0, TachographCard::LongRead::kWrongLength);
  EXPECT_EQ(Download(card), kCardIncomplete);
  std::vector<int> lengths;
  for (const TachographCard::Read& read : card.Reads()) {
    if (read.ef == 0x0002) lengths.push_back(read.length);
  }
  // A length of 1 cannot be halved further. Transmit then reports 0x6B00, which the reading takes
  // as the end of the file, so the attempts stop after nine.
  EXPECT_EQ(lengths, (std::vector<int>{256, 128, 64, 32, 16, 8, 4, 2, 1}));
  // EF 0501 still has its signature, which is not fetched with these reads, while 0002 and 0005
  // are stored without one. The card type stays 0 because there were no contents to take it from.
  EXPECT_EQ(records_, (std::vector<CardFileRecord>{
                          {0x0002, kData, ""},
                          {0x0005, kData, ""},
                          {0x0501, kData, ""},
                          {0x0501, kSignature, card.SignatureOf(0x0501)},
                          {0x0501, kError, "Card type 0 is not supported!"},
                      }));
}

TEST_F(CardDownloadTest, AnUnknownCardTypeGivesAnIncompleteDownloadOfWhatWasRead) {
  TachographCard card(TachographCard::kDriver);
  card.SetCardType(5);
  EXPECT_EQ(Download(card), kCardIncomplete);
  // Built after SetCardType, so the expected contents of EF 0501 carry the 5. These three EFs are
  // the ones read before the type is known.
  std::vector<CardFileRecord> expected = RecordsOfCard(card, {0x0002, 0x0005, 0x0501});
  expected.push_back({0x0501, kError, "Card type 5 is not supported!"});
  EXPECT_EQ(records_, expected);
  EXPECT_EQ(CountLogged("SCard: Card type 5 is not supported!"), 1);
  EXPECT_FALSE(card.DownloadTime().has_value());
}

TEST_F(CardDownloadTest, ExcludedCardTypesAreLeftAlone) {
  struct Case {
    TachographCard::Type type;
    const char* exclude;
    int result;
  };
  // Each digit of `exclude` is a card type: "34" leaves out control (3) and company (4) cards,
  // while driver (1) and workshop (2) cards are read.
  const Case cases[] = {
      {TachographCard::kControl, "34", kCardNotDownloaded}, {TachographCard::kCompany, "34", kCardNotDownloaded},
      {TachographCard::kDriver, "34", kCardComplete},       {TachographCard::kWorkshop, "34", kCardComplete},
      {TachographCard::kControl, "", kCardComplete},        {TachographCard::kDriver, "1", kCardNotDownloaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " excluding \"" + c.exclude + "\"");
    ClearLoggedMessages();
    TachographCard card(c.type);
    EXPECT_EQ(Download(card, c.exclude), c.result);
    const std::vector<uint16_t> selected = SelectedEfs(card);
    // The type stands in EF 0501, so even an excluded card is read that far.
    if (c.result == kCardNotDownloaded) {
      EXPECT_EQ(selected, (std::vector<uint16_t>{0x0002, 0x0005, 0x0501}));  // no EF of the card type read
      EXPECT_EQ(CountLogged("SCard: ignoring equipment_type " + std::to_string(c.type)), 1);
      EXPECT_FALSE(card.DownloadTime().has_value());
    } else {
      EXPECT_GT(selected.size(), 3u);
    }
  }
}

TEST_F(CardDownloadTest, ACardWithoutTachographApplicationIsIgnored) {
  TachographCard card(TachographCard::kDriver);
  card.RefuseTachograph();
  bool selected = false;
  on_selected_ = [&] { selected = true; };
  // Such a card counts as not downloaded, not as incomplete. EFs 0002 and 0005 come before DF
  // Tachograph, so they have been selected by then, but the hook must not run.
  EXPECT_EQ(Download(card), kCardNotDownloaded);
  EXPECT_FALSE(selected);
  EXPECT_EQ(CountLogged("SCard: cannot select DF Tachograph on card (status=0x6A82) - ignoring card"), 1);
  EXPECT_EQ(SelectedEfs(card), (std::vector<uint16_t>{0x0002, 0x0005}));
}

TEST_F(CardDownloadTest, FailuresLeaveErrorRecordsAndTheRestIsReadOn) {
  struct Case {
    const char* name;
    std::function<void(TachographCard&)> break_card;
    CardFileRecord error;
    const char* logged;
  };
  // Each case breaks one step for one EF. In the last one the signature of EF 0501 fails after its
  // contents were read, so the card type is known and the driver card's EFs still follow.
  const Case cases[] = {
      {"missing EF", [](TachographCard& card) { card.RemoveFile(0x0521); },
       {0x0521, kError, "Selecting EF 0521 gave status 0x6A82"}, "SCard: Selecting EF 0521 gave status 0x6A82"},
      {"hash", [](TachographCard& card) { card.FailHash(0x0502); },
       {0x0502, kError, "Hashing of EF 0502 failed with error 0x6A88"},
       "SCard: Hashing of EF 0502 failed with error 0x6A88"},
      {"signature", [](TachographCard& card) { card.FailSignature(0x0503); },
       {0x0503, kError, "Signature download of EF 0503 failed with error 0x6A88"},
       "SCard: Signature download of EF 0503 failed with error 0x6A88"},
      {"Application_Identification", [](TachographCard& card) { card.FailSignature(0x0501); },
       {0x0501, kError, "Signature download of EF 0501 failed with error 0x6A88"},
       "SCard: download of EF Application Identification failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLoggedMessages();
    TachographCard card(TachographCard::kDriver);
    c.break_card(card);
    EXPECT_EQ(Download(card), kCardIncomplete);
    // One failure leaves one record: a failed hash must not bring a signature error for the same
    // EF as well.
    EXPECT_EQ(ErrorRecords(), std::vector<CardFileRecord>{c.error});
    EXPECT_EQ(CountLogged(c.logged), 1);
    // Everything after the failure was read, and the driver card still took its download time.
    EXPECT_EQ(records_.back(), (CardFileRecord{0x0522, kSignature, card.SignatureOf(0x0522)}));
    EXPECT_TRUE(card.DownloadTime().has_value());
  }
}

TEST_F(CardDownloadTest, TheDownloadTimeIsWrittenOnlyIntoEfCardDownload) {
  {
    TachographCard card(TachographCard::kDriver);
    // EF Card_Download can be selected here, but the write is answered with 0x6982. The result is
    // incomplete although the EFs themselves were read.
    card.RefuseDownloadTime();
    EXPECT_EQ(Download(card), kCardIncomplete);
    EXPECT_EQ(ErrorRecords(),
              (std::vector<CardFileRecord>{{0x050E, kError, "Unable to update EF Card_Download (status=0x6982)"}}));
    EXPECT_EQ(CountLogged("SCard: Unable to update EF Card_Download (status=0x6982)"), 1);
  }
  {
    // Without EF Card_Download nothing is written, least of all into the EF still selected.
    TachographCard card(TachographCard::kDriver);
    card.RemoveFile(0x050E);
    // Copied before the download. EF 0522 is the last one read, so it is still selected when the
    // select of 050E fails, and a write sent then would land in it.
    const std::string conditions = card.File(0x0522);
    EXPECT_EQ(Download(card), kCardIncomplete);
    EXPECT_EQ(ErrorRecords(),
              (std::vector<CardFileRecord>{{0x050E, kError, "Unable to select EF Card_Download (status=0x6A82)"}}));
    // The last command is the failed SELECT, so no write followed it.
    EXPECT_EQ(card.Commands().back().substr(0, 2), std::string("\x00\xA4", 2));
    EXPECT_EQ(card.File(0x0522), conditions);
  }
}

TEST_F(CardDownloadTest, ATransmissionErrorIsRecordedUnderFFFF) {
  TachographCard card(TachographCard::kDriver);
  ModelCardChannel channel(card);
  channel.FailTransmission(8, 0x80100016);  // the select of Application_Identification
  EXPECT_EQ(Download(channel), kCardIncomplete);
  // One failure shows three times. Transmit records the error under 0xFFFF and returns 0xFFFF, the
  // select reports that as its status, and without contents the card type stays 0.
  EXPECT_EQ(ErrorRecords(), (std::vector<CardFileRecord>{
                                {0xFFFF, kError, "SCardTransmit returned error 0x80100016"},
                                {0x0501, kError, "Selecting EF 0501 gave status 0xFFFF"},
                                {0x0501, kError, "Card type 0 is not supported!"},
                            }));
  EXPECT_EQ(CountLogged("SCardTransmit returned error 0x80100016"), 1);
}

TEST_F(CardDownloadTest, AnEfLongerThanTheCardCanAddressIsAFailure) {
  TachographCard card(TachographCard::kDriver);
  // READ BINARY has 15 bits for the offset, so 0x7FFF is the highest it can address. Steps of 256
  // bytes get as far as 32512; the next offset, 32768, would set the top bit, which marks a short
  // file identifier instead. The EF therefore ends in an error and not in a read of something
  // else.
  card.SetFile(0x0521, std::string(40000, 'x'));
  EXPECT_EQ(Download(card), kCardIncomplete);
  EXPECT_EQ(ErrorRecords(), (std::vector<CardFileRecord>{{0x0521, kError, "EF 0521 is longer than 32767 bytes"}}));
  for (const TachographCard::Read& read : card.Reads()) EXPECT_LE(read.offset, 0x7FFFu);
}

TEST_F(CardDownloadTest, APulledCardOrAStopDiscardsTheDownload) {
  struct Case {
    const char* name;
    uint16_t vanish_ef;  // 0: stop instead
    int vanish_read;
  };
  const Case cases[] = {
      {"pulled mid-EF", 0x0504, 3},
      {"pulled at ICC", 0x0002, 1},
      {"pulled at Application_Identification", 0x0501, 1},
      {"pulled at the last EF", 0x0522, 2},
      {"service stopping", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLoggedMessages();
    TachographCard card(TachographCard::kDriver);
    // The rounds share the fixture, so a hook or a stop flag left over from one would end the
    // download of the next.
    on_selected_ = nullptr;
    if (c.vanish_ef != 0) {
      card.VanishOnRead(c.vanish_ef, c.vanish_read);
    } else {
      on_selected_ = [this] { stopping_ = true; };
    }
    EXPECT_EQ(Download(card), kCardNotDownloaded);
    stopping_ = false;
    // A pulled card and a stop both give kCardNotDownloaded; CardRemoved tells them apart.
    EXPECT_EQ(removed_, c.vanish_ef != 0);
    EXPECT_TRUE(ErrorRecords().empty());  // nothing is told about a card that is gone
    EXPECT_FALSE(card.DownloadTime().has_value());
    EXPECT_EQ(CountLogged("SCard removed - reading aborted!"), c.vanish_ef != 0 ? 1 : 0);
  }
}

// A channel that answers from a script (the last answer repeating) and keeps what it was sent.
class ScriptedChannel final : public CardChannel {
 public:
  explicit ScriptedChannel(std::vector<std::string> answers) : answers_(std::move(answers)) {}
  // Answers the n-th command with the n-th entry and repeats the last one from then on: with two
  // answers, command 5 gets index min(5, 2) - 1 = 1. The list needs at least one entry, and an
  // answer has to fit the caller's response buffer.
  uint32_t Transmit(const uint8_t* command, size_t length, uint8_t* response, size_t, size_t& received) override {
    // Kept as a copy, since Transmit changes the Le byte of the command in place between attempts.
    sent.emplace_back(reinterpret_cast<const char*>(command), length);
    const std::string& answer = answers_[std::min(sent.size(), answers_.size()) - 1];
    std::copy(answer.begin(), answer.end(), response);
    received = answer.size();
    return kCardSuccess;
  }
  std::vector<std::string> sent;

 private:
  std::vector<std::string> answers_;
};

TEST(CardTransmitTest, StatusWordsAndLengthCorrections) {
  // An Le of 0x00 asks for 256 bytes. Strings with NUL bytes need their length given, or they
  // would end at the first one.
  const std::string read_256("\x00\xB0\x00\x00\x00", 5);
  const std::string hash("\x80\x2A\x90\x00", 4);
  const std::string ok("\x90\x00", 2);
  const std::string wrong_length("\x67\x00", 2);
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> answers;
    uint16_t status;
    std::vector<int> le_sent;  // the fifth byte of every command sent; empty: one command of four bytes
  };
  // A length named by the card (6Cxx) is taken as it is, with 6C00 meaning 256. A 6700 halves the
  // length, 0x00 counting as 256, so 0x80 comes next. If the card goes on refusing the lengths it
  // names itself, the attempts are limited and its last status comes back. The hash command has no
  // Le to correct, so its 6C80 is returned after one attempt.
  const Case cases[] = {
      {"9000 is 0", read_256, {"ab" + ok}, 0, {0x00}},
      {"other status as it is", read_256, {"\x6A\x82"}, 0x6A82, {0x00}},
      {"6Cxx: again with Le xx", read_256, {"\x6C\x80", "xyz" + ok}, 0, {0x00, 0x80}},
      {"6C00: again with Le 256", std::string("\x00\xB0\x00\x00\x10", 5), {std::string("\x6C\x00", 2), ok}, 0,
       {0x10, 0x00}},
      {"6700: half the Le down to 1, then 6B00", read_256, {wrong_length}, 0x6B00,
       {0x00, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
      {"6700 then 6Cxx", read_256, {wrong_length, "\x6C\x20", "q" + ok}, 0, {0x00, 0x80, 0x20}},
      {"a card that never takes a length gives up", read_256, {"\x6C\x80", "\x6C\x81"}, 0x6C81,
       {0x00, 0x80, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81}},
      {"no Le to correct", hash, {"\x6C\x80"}, 0x6C80, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChannel channel(c.answers);
    std::atomic<bool> stopping{false};
    GCardDownload download(channel, "", stopping);
    // Transmit writes the corrected Le into the command, so it gets a copy that may be changed and
    // is looked at afterwards.
    std::string command = c.command;
    EXPECT_EQ(download.Transmit(reinterpret_cast<uint8_t*>(command.data()), command.size()), c.status);
    std::vector<int> le_sent;
    for (const std::string& sent : channel.sent) {
      if (sent.size() == 5) le_sent.push_back(static_cast<uint8_t>(sent[4]));
    }
    EXPECT_EQ(le_sent, c.le_sent);
    if (c.le_sent.empty()) {
      EXPECT_EQ(channel.sent.size(), 1u);
    } else {
      EXPECT_EQ(static_cast<uint8_t>(command[4]), c.le_sent.back());  // the Le that stays
    }
    // A status word is an answer and not a transmission error, so Transmit leaves no record for
    // it.
    EXPECT_EQ(download.Output().GetLength(), 0);
  }
}

TEST(CardTransmitTest, ABrokenResponseIsATransmissionError) {
  // The channel reports success, but one byte cannot hold the two-byte status word. The downloader
  // supplies the error code itself and returns 0xFFFF as for a failed transmission.
  ScriptedChannel channel({"\x90"});
  std::atomic<bool> stopping{false};
  GCardDownload download(channel, "", stopping);
  uint8_t command[] = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0x05, 0x01};
  EXPECT_EQ(download.Transmit(command, sizeof command), 0xFFFF);
  std::vector<CardFileRecord> records;
  ASSERT_TRUE(ReadCardFileRecords(BytesOf(download.Output()), records));
  EXPECT_EQ(records, (std::vector<CardFileRecord>{{0xFFFF, kError, "SCardTransmit returned error 0x80100013"}}));
}

TEST(CardAddErrorTest, MessagesAreCutAt1023Characters) {
  ScriptedChannel channel({std::string("\x90\x00", 2)});
  std::atomic<bool> stopping{false};
  GCardDownload download(channel, "", stopping);
  // 2000 characters go in and 1023 are kept. The record still parses, so its stored length belongs
  // to the cut text.
  download.AddError(0x0520, "%s", std::string(2000, 'e').c_str());
  std::vector<CardFileRecord> records;
  ASSERT_TRUE(ReadCardFileRecords(BytesOf(download.Output()), records));
  EXPECT_EQ(records, (std::vector<CardFileRecord>{{0x0520, kError, std::string(1023, 'e')}}));
}

}  // namespace
