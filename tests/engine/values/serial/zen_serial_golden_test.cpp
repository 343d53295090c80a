// The serial form byte for byte: the writer's output for every type, and
// what the reader makes of the forms it must accept.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/regexp/zen_regexp.h"
#include "tests/engine/values/serial/serial_text.h"
#include "tests/fakes/fake_zen_obj.h"

using namespace std::string_literals;

namespace {

ZenItem Named(ZenItem holder, const char* name) {
  const GStr text(name);
  holder.SetName(&text);
  return holder;
}

// A null name adds an element without a name. Names given here appear in lower case in the form,
// "Total" as "total".
ZenItem ListOf(std::initializer_list<std::pair<const char*, ZenItem>> elements) {
  ZenItem list;
  list.SetList();
  for (const auto& [name, element] : elements) list.AddToList(&element, name, true);
  return list;
}

// A form starts with 'Z' and the type number, then '.' or, for a named holder, '~', the name and a
// NUL. Precision, span start and span end follow up to the colon, and the payload comes after it:
// "Z2.2,-1,-1:2.50#" is a number of precision 2 without a span.
struct GoldenCase {
  const char* what;
  ZenItem holder;
  // A std::string and not a C string, because names, keys and several payloads end in a NUL that
  // belongs to the form.
  std::string form;
};

class ZenSerialGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ZenSerialGoldenTest, WritesTheFormAndReadsItBack) {
  const GoldenCase& golden = GetParam();
  EXPECT_EQ(SerialOf(golden.holder), golden.form);
  const refptr<ZenItem> read = ReadSerial(golden.form);
  // Writing the holder again compares everything the form carries in one step, nested elements
  // included.
  EXPECT_EQ(SerialOf(*read), golden.form);
  EXPECT_EQ(read->GetType(), golden.holder.GetType());
}

ZenItem DateTimeHolder() {
  GDateTime date;
  // The precision of 3 cuts the fraction 250000000 to ".250" in the form and is itself written in
  // the header, as "Z4.3".
  date.SetTimestamp(GTimestampRecord{2026, 12, 10, 14, 30, 15, 250000000}, 3);
  return ZenItem(date);
}

ZenItem HashHolder() {
  ZenItem hash;
  hash.SetHash();
  hash.SetHashItem(new ZenItem(1.0, 0), "Key");
  // An empty key is allowed, and the holder's own name is separate from the key: the form has a
  // bare NUL for the key and then "Z3~Own".
  hash.SetHashItem(new ZenItem(Named(ZenItem("x"), "Own")), "");
  return hash;
}

ZenItem RegexpHolder() {
  ZenItem regexp;
  regexp.SetRegexp("a+(b)", "gi");
  return regexp;
}

ZenItem ObjectHolder() {
  ZenItem object;
  object.SetObject(new FakeZenObj(1));
  return object;
}

ZenItem Spanned(ZenItem holder) {
  // Only the start 3 and end 9 reach the form, as "Z3.0,3,9:"; the line number 2 is not written.
  holder.SetSource(3, 9, 2);
  return holder;
}

ZenItem Identifier() {
  ZenItem identifier;
  // The identifier is stored in lower case, so the form reads "loop".
  identifier.SetIdentifier("Loop");
  return identifier;
}

// Literals are split after "\0" where a digit follows, since "\00" would be read as one octal
// escape and swallow the 0. The s suffix keeps the bytes behind the first NUL. The value -0.125 is
// exact in binary, and at two digits the tie goes to the even digit, giving "-0.12".
INSTANTIATE_TEST_SUITE_P(
    Forms, ZenSerialGoldenTest,
    ::testing::Values(
        GoldenCase{"number", ZenItem(2.5, 2), "Z2.2,-1,-1:2.50#"},
        GoldenCase{"named bool", Named(ZenItem(true), "total"), "Z1~total\0" "0,-1,-1:T"s},
        GoldenCase{"empty list", ListOf({}), "Z6.0,-1,-1:."},
        GoldenCase{"string", ZenItem("abc"), "Z3.0,-1,-1:3=abc"},
        GoldenCase{"list of a number", ListOf({{nullptr, ZenItem(7.0, 0)}}), "Z6.0,-1,-1::Z2.0,-1,-1:7#."},
        GoldenCase{"no value", ZenItem(), "!"},
        GoldenCase{"number of precision 0", ZenItem(1.0, 0), "Z2.0,-1,-1:1#"},
        GoldenCase{"number of precision 9", ZenItem(1.0, 9), "Z2.9,-1,-1:1.000000000#"},
        GoldenCase{"negative number", ZenItem(-0.125, 2), "Z2.2,-1,-1:-0.12#"},
        GoldenCase{"false", ZenItem(false), "Z1.0,-1,-1:F"},
        GoldenCase{"undef", ZenItem(new ZenItemData(), false), "Z0.0,-1,-1:"},
        GoldenCase{"identifier", Identifier(), "Z5~loop\0" "0,-1,-1:"s},
        GoldenCase{"span", Spanned(ZenItem("ab")), "Z3.0,3,9:2=ab"},
        GoldenCase{"string with line break and colon", ZenItem("a\n:b"), "Z3.0,-1,-1:4=a\n:b"},
        GoldenCase{"named list elements", ListOf({{"Total", ZenItem(1.0, 0)}, {nullptr, ZenItem()}}),
                   "Z6.0,-1,-1::Z2~total\0" "0,-1,-1:1#:!."s},
        GoldenCase{"hash", HashHolder(), "Z9.0,-1,-1::Key\0Z2.0,-1,-1:1#:\0Z3~Own\0" "0,-1,-1:1=x."s},
        GoldenCase{"regexp", RegexpHolder(), "Z10.0,-1,-1:a+(b)\0gi\0"s},
        GoldenCase{"datetime", DateTimeHolder(), "Z4.3,-1,-1:2026-12-10 14:30:15.250\0"s},
        GoldenCase{"binary with NULs", ZenItem(static_cast<const void*>("\0a\0b\0"), 5), "Z7.0,-1,-1:5=\0a\0b\0"s},
        GoldenCase{"empty binary", ZenItem(static_cast<const void*>(""), 0), "Z7.0,-1,-1:0="},
        GoldenCase{"empty string", ZenItem(""), "Z3.0,-1,-1:0="},
        GoldenCase{"infinity", ZenItem(HUGE_VAL, 2), "Z2.2,-1,-1:inf#"},
        GoldenCase{"negative infinity", ZenItem(-HUGE_VAL, 0), "Z2.0,-1,-1:-inf#"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so "empty
      // list" becomes "empty_list". The names must stay distinct after this replacement.
      std::string name = info.param.what;
      for (char& c : name) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The form has no way to carry the object itself: the type survives, but the holder read back has
// a null object.
TEST(ZenSerialTest, AnObjectIsWrittenAsUndefAndReadBackWithoutObject) {
  const std::string form = SerialOf(ObjectHolder());
  EXPECT_EQ(form, "Z8.0,-1,-1:undef\0"s);
  const refptr<ZenItem> read = ReadSerial(form);
  EXPECT_EQ(read->GetType(), ZEN_OBJECT);
  EXPECT_EQ(read->GetObject(), nullptr);
  EXPECT_STREQ(read->GetString(), "NULL");
}

TEST(ZenSerialTest, ReadingRestoresPayloadsNamesAndSpans) {
  // The outer list is named "Rows" and spans 4 to 12. Each element is introduced by a ':' of its
  // own, hence the "::" after the header, and the two dots at the end close the hash and then the
  // list.
  const refptr<ZenItem> read = ReadSerial("Z6~Rows\0" "0,4,12::Z2~Total\0" "2,-1,-1:3.25#:Z9.0,-1,-1::K\0Z3.0,-1,-1:1=v.."s);
  EXPECT_EQ(read->GetName(), "Rows");  // the holder's own name keeps its case
  EXPECT_EQ(read->GetSourceStart(), 4);
  EXPECT_EQ(read->GetSourceEnd(), 12);
  // The form has no place for a line number, so it reads back as 0.
  EXPECT_EQ(read->GetValue()->GetSourceLine(), 0);
  ASSERT_EQ(read->GetListCount(), 2);
  const refptr<ZenItem> total = read->GetListItem(0);
  EXPECT_EQ(total->GetName(), "total");  // list element names come back in lower case
  EXPECT_EQ(total->GetNumber(), 3.25);
  EXPECT_EQ(total->GetValue()->GetPrecision(), 2);
  const refptr<ZenItem> hash = read->GetListItem(1);
  EXPECT_STREQ(hash->FindMember("K")->GetString(), "v");
  EXPECT_EQ(hash->FindMember("k"), nullptr);  // hash keys keep their case
}

TEST(ZenSerialTest, TheReaderSkipsWhiteSpaceBetweenMarkersButNotInsidePayloads) {
  // The string's length of 3 covers the blanks around the 'a', so they stay, while those around
  // 1.5 are dropped.
  const refptr<ZenItem> read = ReadSerial(" \n Z 6 . 0 , -1 , -1 :\n : Z3.0,-1,-1:3= a \n\t:Z2.1,-1,-1: 1.5 # \r\n .");
  ASSERT_EQ(read->GetListCount(), 2);
  EXPECT_STREQ(read->GetListItem(0)->GetString(), " a ");
  EXPECT_EQ(read->GetListItem(1)->GetNumber(), 1.5);
}

TEST(ZenSerialTest, TheReaderTakesAnyCharacterForTheUncheckedSeparators) {
  // Here ';' and 'x' stand for the commas, '?' for the '=' after the length, '!' for the '#' after
  // the number and the last ';' for the list's closing dot. An element still has to start with
  // ':', as anything else ends the list.
  const refptr<ZenItem> read = ReadSerial("Z6.0;-1;-1::Z3.0x-1x-1:2?ab:Z2.0,-1,-1:4!;");
  ASSERT_EQ(read->GetListCount(), 2);
  EXPECT_STREQ(read->GetListItem(0)->GetString(), "ab");
  EXPECT_EQ(read->GetListItem(1)->GetNumber(), 4);
}

TEST(ZenSerialTest, EmptyTextsReadBackAndTheFollowingElementsAreRead) {
  // An unset date has an empty text. The number 5 placed behind it shows that the reader stopped
  // at the right byte.
  GDateTime unset;
  ZenItem list = ListOf({{nullptr, RegexpHolder()}, {nullptr, ZenItem(unset)}, {nullptr, ZenItem(5.0, 0)}});
  ZenItem no_flags;
  no_flags.SetRegexp("x", "");
  list.AddToList(&no_flags, nullptr, true);
  const ZenItem hash = HashHolder();
  list.AddToList(&hash, nullptr, true);
  const refptr<ZenItem> read = ReadSerial(SerialOf(list));
  ASSERT_EQ(read->GetListCount(), 5);
  EXPECT_FALSE(read->GetListItem(1)->GetDateTime()->HasDate());
  EXPECT_EQ(read->GetListItem(2)->GetNumber(), 5);
  EXPECT_EQ(read->GetListItem(3)->GetValue()->GetRegexp()->GetFlags(), "");
  EXPECT_TRUE(read->GetListItem(3)->GetValue()->GetRegexp()->IsCompiled());
  // The lookup uses the empty key, and the holder found still has its own name.
  EXPECT_EQ(read->GetListItem(4)->FindMember("")->GetName(), "Own");
}

TEST(ZenSerialTest, InfinitiesAndNaNOfEveryWriterReadBack) {
  struct Case {
    const char* number;
    double expected;  // NaN stands for NaN
  };
  const double nan = std::nan("");
  for (const Case& c : {Case{"nan", nan}, Case{"-nan", nan}, Case{"inf", HUGE_VAL}, Case{"-inf", -HUGE_VAL},
                        Case{"Infinity", HUGE_VAL}, Case{"1.#INF", HUGE_VAL}, Case{"1.#INF00000", HUGE_VAL},
                        Case{"-1.#INF00", -HUGE_VAL}, Case{"1.#QNAN", nan}, Case{"-1.#IND00000", nan},
                        Case{"1.", 1}, Case{"1.5e3", 1500}}) {
    SCOPED_TRACE(c.number);
    // Some spellings contain '#', which also ends a number: in "1.#INF#" the first belongs to the
    // number, in "1.#" it is the end. The bool behind it would be misread if the reader took too
    // much or too little.
    const refptr<ZenItem> read = ReadSerial(std::string("Z6.0,-1,-1::Z2.9,-1,-1:") + c.number + "#:Z1.0,-1,-1:T.");
    ASSERT_EQ(read->GetListCount(), 2);
    const double number = read->GetListItem(0)->GetNumber();
    // NaN is unequal even to itself, so it needs a test of its own.
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(number));
    else EXPECT_EQ(number, c.expected);
    EXPECT_TRUE(read->GetListItem(1)->GetBool());
  }
}

TEST(ZenSerialTest, AHolderReadWithoutNameKeepsItsOwnAndExclamationClearsIt) {
  ZenItem holder = Named(ZenItem(1.0, 0), "kept");
  // Two forms stand in one stream. The length of 1 makes the first read stop after the 'a' and
  // leaves the '!' for the second.
  std::istringstream in("Z3.0,-1,-1:1=a!");
  in >> holder;
  EXPECT_EQ(holder.GetName(), "kept");
  EXPECT_STREQ(holder.GetString(), "a");
  in >> holder;
  EXPECT_FALSE(holder.HasName());
  EXPECT_EQ(holder.GetValue(), nullptr);
}

TEST(ZenSerialTest, AValueIsReadForItsPresentType) {
  // A bare value has no 'Z' and no type in its form, so the type it already has, here a number,
  // decides how the payload is read. The text starts directly with precision 4 and the span 7 to
  // 8.
  ZenItemData value(0.0, 0);
  std::istringstream in("4,7,8:12.3456#");
  in >> value;
  EXPECT_EQ(value.GetNumber(), 12.3456);
  EXPECT_EQ(value.GetPrecision(), 4);
  EXPECT_EQ(value.GetSourceStart(), 7);
  std::ostringstream out;
  out << value;
  EXPECT_EQ(out.str(), "4,7,8:12.3456#");
}

TEST(ZenSerialTest, TheStreamsLocaleAndFormatFlagsDoNotChangeTheForm) {
  std::ostringstream out;
  // Taken over from the stream, these settings would add a plus sign, padding and an exponent, and
  // the reader would meet a different form.
  out << std::hex << std::showpos << std::setw(10) << std::scientific;
  out << ZenItem(1234.5, 1);
  EXPECT_EQ(out.str(), "Z2.1,-1,-1:1234.5#");
}

}  // namespace
