/*
 * Checks how a card gets its name and how that name becomes a file name. TakeCardName picks the
 * name out of the bytes of one EF and leaves the old one alone when the EF is a different one or
 * too short. SafeCardName drops what may not stand in a file name, and CardFileName joins prefix,
 * start time and the cleaned name as UTF-8.
 */
#include "service/cards/card_name.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/tachograph_card.h"

namespace {

// A `size` of 0 keeps the whole EF; another value cuts it, to find the shortest length that is
// still accepted.
std::string IdentificationOf(TachographCard::Type type, const TachographCard::Holder& holder, size_t size = 0) {
  TachographCard card(type);
  card.SetHolder(holder);
  std::string ef = card.File(0x0520);
  if (size != 0) ef.resize(size);
  return ef;
}

const TachographCard::Holder kMueller = {"D000000123456701", "M\xFCller", "Anna Lena", 1};

TEST(CardNameTest, TakenFromIccOrIdentification) {
  std::string icc(25, '\0');
  const std::string serial = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
  icc.replace(1, 8, serial);
  struct Case {
    const char* name;
    uint16_t id;
    std::string data;
    int card_type;
    std::string expected;  // "before": the name stays
  };
  // The serial number stands in bytes 1 to 8 of ICC, so 9 bytes are needed; the card number in
  // bytes 1 to 16 of Identification, so 17. The holder's names count from 137 bytes on. With
  // fewer, with code page 2 or on a workshop card the number alone is the name.
  const Case cases[] = {
      {"ICC: serial number in hex", 0x0002, icc, 0, "0123456789ABCDEF"},
      {"ICC of 9 bytes", 0x0002, icc.substr(0, 9), 0, "0123456789ABCDEF"},
      {"ICC of 8 bytes", 0x0002, icc.substr(0, 8), 0, "before"},
      {"driver in code page 1", 0x0520, IdentificationOf(TachographCard::kDriver, kMueller), 1,
       "A_M\xFCller_D000000123456701"},
      {"137 bytes are enough", 0x0520, IdentificationOf(TachographCard::kDriver, kMueller, 137), 1,
       "A_M\xFCller_D000000123456701"},
      {"136 bytes are not", 0x0520, IdentificationOf(TachographCard::kDriver, kMueller, 136), 1, "D000000123456701"},
      {"no first names", 0x0520, IdentificationOf(TachographCard::kDriver, {"D1", "Nur", "", 1}), 1, "_Nur_D1"},
      {"other code page", 0x0520, IdentificationOf(TachographCard::kDriver, {"D2", "Smith", "Jo", 2}), 1, "D2"},
      {"workshop card", 0x0520, IdentificationOf(TachographCard::kWorkshop, {"W3", "Werkstatt", "Weg 1", 1}), 2,
       "W3"},
      {"Identification of 16 bytes", 0x0520, "D1234567890     ", 1, "before"},
      {"Identification of 17 bytes", 0x0520, "D1234567890      ", 1, "1234567890"},
      {"another EF", 0x0521, IdentificationOf(TachographCard::kDriver, kMueller), 1, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GStr name("before");
    TakeCardName(c.id, c.data, c.card_type, name);
    EXPECT_EQ(name.str(), c.expected);
  }
}

TEST(CardNameTest, LogsTheCardAndItsHolder) {
  ClearLoggedMessages();
  GStr name;
  TakeCardName(0x0520, IdentificationOf(TachographCard::kDriver, {"D9\n", "Evil\nName", "X", 1}), 1, name);
  // A line break in the card's data is logged as a backslash and an n, so it cannot begin a log
  // line of its own.
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"SCard: Found card D9\\n", "SCard: Found card holder Evil\\nName,X"}));
}

TEST(CardNameTest, SafeNamesKeepNothingThatMayNotStandInAFileName) {
  // Spaces become underscores one by one, while path separators and control characters, 0x80 to
  // 0x9F among them, are dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"A_M\xFCller_D000000123456701", "A_M\xFCller_D000000123456701"},
      {"../../etc/passwd", "....etcpasswd"},
      {"a\\b", "ab"},
      {"100% %Y%m%d", "100%_%Y%m%d"},
      {"x\ny\tz\x7F\x85\x9F\x1B", "xyz"},
      {"*\"[]:;|=", ""},
      {"Jean Luc  Picard", "Jean_Luc__Picard"},
      {"\xE9t\xE9", "\xE9t\xE9"},
  };
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(SafeCardName(GStr(name)).str(), safe) << name;
  }
}

TEST(CardNameTest, FileNamesCarryTheStartTimeAndAreUtf8) {
  ScopedTimeZone zone("Europe/Berlin");
  GDateTime start;
  // SetTime takes seconds. 08:30 UTC is 09:30 in Berlin on this day, before summer time begins.
  start.SetTime(FakeClock::UtcMicros(2024, 3, 5, 8, 30, 15) / 1000000);
  EXPECT_EQ(CardFileName(false, start, "A_M\xFCller_D0001").str(), "C_20240305_0930_A_M\xC3\xBCller_D0001.DDD");
  EXPECT_EQ(CardFileName(true, start, "D0001").str(), "ERR_C_20240305_0930_D0001.DDD");
  // Percent signs must come through unchanged, so the name may not be used as a format string.
  EXPECT_EQ(CardFileName(false, start, "%d/%n\x01").str(), "C_20240305_0930_%d%n.DDD");
  EXPECT_EQ(CardFileName(false, start, "").str(), "C_20240305_0930_.DDD");
}

}  // namespace
