// The text form of values and their readings as number and truth value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/numbers/number_text.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// The expected texts follow from scaling by the precision before rounding. 0.1 + 0.2 at 16
// decimals scales to 3000000000000000.5, since doubles of that size lie half a unit apart, and so
// ends in 1; 1.005 scales to just under 100.5 and stays 1.00. A precision of -1 gives nine
// decimals here, and a negative value that rounds to zero keeps its sign.
TEST(ZenTextForm, NumbersRoundHalfAwayFromZero) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  const Case cases[] = {
      {2.5, 0, "3"},       {-2.5, 0, "-3"},           {1.005, 2, "1.00"}, {1.0 / 3, -1, "0.333333333"},
      {-0.001, 2, "-0.00"}, {1.0, 9, "1.000000000"},  {7, 0, "7"},        {0.1 + 0.2, 16, "0.3000000000000001"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ZenItem(c.value, c.precision).GetString(), c.text) << c.value;
  // 1e300 takes 301 digits, then the point and nine decimals: 301 + 1 + 9 = 311 characters.
  const std::string huge = ZenItem(1e300, 9).GetString();
  EXPECT_EQ(huge.size(), 311u) << "digits, not inf";
  EXPECT_EQ(huge.substr(0, 4), "1000");
}

TEST(ZenTextForm, EveryTypesText) {
  refptr<FakeZenObj> object = new FakeZenObj(1, "obj");
  ZenItem list, hash, regexp, with_object, date, empty_date, binary, identifier, undef_value;
  list.SetList();
  const ZenItem one(1.0, 0), x("x"), none;
  list.AddToList(&one, "a", true);
  list.AddToList(&x, nullptr, true);
  // The name given as "Gap" reads back as gap. An element without a value prints as (undef) inside
  // a list, although a lone holder without one has an empty text.
  list.AddToList(&none, "Gap", true);
  hash.SetHash();
  hash.SetHashItem(new ZenItem(1.0, 0), "k");
  regexp.SetRegexp("a+", "gi");
  with_object.SetObject(object.get());
  date.SetDateTimeString("2026-12-10 14:30:15");
  empty_date.SetDateTimeString("no date");
  // Five bytes with a zero in the middle: EXPECT_STREQ stops at that zero, so the row sees "ab"
  // and says nothing about the bytes behind it.
  binary.SetBinary("ab\0cd", 5);
  identifier.SetIdentifier("name");
  undef_value.SetUndef();
  struct Case {
    const char* what;
    // The rows bind temporaries such as ZenItem(true) to this reference. They live as long as the
    // array because the aggregate is initialized with braces; a constructor in Case would leave
    // them dangling.
    const ZenItem& item;
    const char* text;
  };
  const Case cases[] = {
      {"true", ZenItem(true), "true"},
      {"false", ZenItem(false), "false"},
      {"string", ZenItem("text"), "text"},
      {"list", list, "(a => (number)1, (string)x, gap => (undef))"},
      {"hash", hash, "{hash(1/8)}"},
      {"regexp", regexp, "~/a+/gi"},
      {"object", with_object, "Fake::obj"},
      {"datetime", date, "2026-12-10 14:30:15"},
      {"unset datetime", empty_date, ""},
      {"binary", binary, "ab"},
      {"identifier", identifier, ""},
      {"undef", undef_value, ""},
      {"no value", ZenItem(), ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.item.GetString(), c.text) << c.what;
}

TEST(ZenTextForm, TheTextFollowsChanges) {
  ZenItem list;
  list.SetList();
  EXPECT_STREQ(list.GetString(), "()");
  const ZenItem one(1.0, 0);
  list.AddToList(&one, nullptr, true);
  EXPECT_STREQ(list.GetString(), "((number)1)");
  ZenItem number(1.0, 0);
  EXPECT_STREQ(number.GetString(), "1");
  number.SetNumber(2, 1);
  EXPECT_STREQ(number.GetString(), "2.0");
  ZenItem binary(static_cast<const void*>("ab"), 2);
  ASSERT_NE(binary.GetBinaryBuffer(), nullptr);
  // The byte changes through the raw buffer, with no setter called, and the text must still show
  // it.
  binary.GetBinaryBuffer()[0] = 'x';
  EXPECT_STREQ(binary.GetString(), "xb");
  ZenItem hash;
  hash.SetHash();
  // Nine entries pass the eight that a small hash shows as its second figure: one entry reads 1/8,
  // nine read 9/64.
  for (int i = 0; i < 9; ++i) hash.SetHashItem(nullptr, GStr::Format("%d", i));
  EXPECT_STREQ(hash.GetString(), "{hash(9/64)}");
}

// A text read once is the text GetString gives, before and after that was
// asked for, and after the value changed.
TEST(ZenTextForm, ReadingTheTextOnceGivesTheTextForm) {
  char scratch[kNumberTextSize];
  ZenItem number(1.0 / 3, 4);
  // Read before GetString has been called on this value, then again after it, so both states are
  // covered.
  EXPECT_EQ(number.GetValue()->ReadText(scratch), "0.3333");
  EXPECT_STREQ(number.GetString(), "0.3333");
  EXPECT_EQ(number.GetValue()->ReadText(scratch), "0.3333");
  number.SetNumber(-2.5, 0);
  EXPECT_EQ(number.GetValue()->ReadText(scratch), "-3");
  EXPECT_STREQ(number.GetString(), "-3");
  const ZenItem huge(1e300, 9);
  EXPECT_EQ(huge.GetValue()->ReadText(scratch), std::string(huge.GetString()));
  const ZenItem others[] = {ZenItem("text"), ZenItem(true), ZenItem(static_cast<const void*>("ab"), 2)};
  for (const ZenItem& other : others) EXPECT_EQ(other.GetValue()->ReadText(scratch), std::string(other.GetString()));
}

TEST(ZenTextForm, TheTextOfASharedValueStaysValidWhenItChanges) {
  ZenItem list;
  list.SetList();
  // The copy holds the same list value, not one of its own, so the element added through `list`
  // shows in the text read through `other`.
  const ZenItem other(list);
  const char* before = list.GetString();
  const ZenItem one(1.0, 0);
  list.AddToList(&one, nullptr, true);  // changes the shared list itself
  const char* after = other.GetString();
  EXPECT_STREQ(after, "((number)1)");
  EXPECT_STREQ(before, "()") << "the older text lives on while the value is shared";
}

TEST(ZenReadings, NumberOfEachType) {
  ZenItem list, hash, regexp, date, binary, object;
  list.SetList();
  const ZenItem one(1.0, 0);
  list.AddToList(&one, nullptr, true);
  list.AddToList(&one, nullptr, true);
  hash.SetHash();
  hash.SetHashItem(nullptr, "a");
  regexp.SetRegexp("abc", "");
  date.SetDateTimeFromDays(2451545.5, 0);
  binary.SetBinary(nullptr, 7);
  object.SetObject(new FakeZenObj(1));
  struct Case {
    const char* what;
    const ZenItem& item;
    double number;
  };
  // Containers read as their element count, a regexp as its pattern's length and a binary as its
  // size. Text is read up to the first character that does not fit: " 3,75x" skips the space,
  // takes the comma as the point and stops at x, while "0x10" stops after the 0.
  const Case cases[] = {
      {"true", ZenItem(true), 1},       {"number", ZenItem(-2.5, 1), -2.5},  {"string", ZenItem(" 3,75x"), 3.75},
      {"hex", ZenItem("0x10"), 0},      {"inf", ZenItem("inf"), 0},          {"nan", ZenItem("nan"), 0},
      {"empty", ZenItem(""), 0},        {"list", list, 2},                   {"hash", hash, 1},
      {"regexp", regexp, 3},            {"datetime", date, 2451545.5},       {"binary", binary, 7},
      {"object", object, 0},            {"no value", ZenItem(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.item.GetNumber(), c.number) << c.what;
}

TEST(ZenReadings, TruthOfEachType) {
  ZenItem empty_list, empty_hash, hash, empty_regexp, regexp, date, no_date, object, empty_binary;
  empty_list.SetList();
  empty_hash.SetHash();
  hash.SetHash();
  hash.SetHashItem(nullptr, "a");
  empty_regexp.SetRegexp("", "");
  regexp.SetRegexp("a", "");
  date.SetDateTimeString("14:30");
  no_date.SetDateTimeString("");
  object.SetObject(new FakeZenObj(1));
  empty_binary.SetBinary(nullptr, 0);
  struct Case {
    const char* what;
    const ZenItem& item;
    bool truth;
  };
  // Text is true when it is not empty, whatever it says, so "0" and "false" are true. An empty
  // list is true but an empty hash is false, an object is false even when present, and a binary
  // goes by its size, not its bytes.
  const Case cases[] = {
      {"0 text", ZenItem("0"), true},  {"false text", ZenItem("false"), true}, {"empty text", ZenItem(""), false},
      {"zero", ZenItem(0.0, 0), false}, {"NaN", ZenItem(NAN, 0), true},          {"empty list", empty_list, true},
      {"empty hash", empty_hash, false}, {"hash", hash, true},                 {"empty regexp", empty_regexp, false},
      {"regexp", regexp, true},          {"time only", date, true},             {"no date", no_date, false},
      {"object", object, false},         {"empty binary", empty_binary, false}, {"binary", ZenItem(static_cast<const void*>("\0"), 1), true},
      {"no value", ZenItem(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.item.GetBool(), c.truth) << c.what;
}

}  // namespace
