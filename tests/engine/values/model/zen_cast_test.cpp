// Casts between the types and the output encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/regexp/zen_regexp.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// A holder named "v" of the given type, with the span 1..4 on line 2.
ZenItem Source(int type) {
  // Each value is chosen so that its casts can be told apart by their text, as kMatrix lists them.
  ZenItem item;
  switch (type) {
    case ZEN_BOOL: item.SetBool(true); break;
    case ZEN_NUMBER: item.SetNumber(3.75, 2); break;
    case ZEN_STRING: item.SetString("3,75"); break;
    // Day 2451545 is 2000-01-01 and the half day is noon, hence the text 2000-01-01 12:00:00.
    case ZEN_DATETIME: item.SetDateTimeFromDays(2451545.5, 0); break;
    case ZEN_IDENTIFIER: item.SetIdentifier("id"); break;
    case ZEN_LIST: {
      item.SetList();
      const ZenItem one(1.0, 0);
      item.AddToList(&one, "a", true);
      break;
    }
    case ZEN_BINARY: item.SetBinary(static_cast<const void*>("ab"), 2); break;
    case ZEN_OBJECT: item.SetObject(new FakeZenObj(1, "obj")); break;
    // The key K is stored in lower case, which is why the cast to a list shows k.
    case ZEN_HASH: item.SetHash(); item.SetHashItem(new ZenItem(1.0, 0), "K"); break;
    case ZEN_REGEXP: item.SetRegexp("a.b", ""); break;
    default: break;  // no value
  }
  // Name and span come last because setting a value can drop the name, and the span belongs to the
  // value. For ZEN_UNDEF there is no value to carry the span.
  item.SetLowerName("v");
  item.SetSource(1, 4, 2);
  return item;
}

// Compared by address, not by text, so cells of the table must use kError itself and not another
// "!" literal.
constexpr const char* kError = "!";  // "Cannot cast to <type>", value unchanged

// The text form after casting each source type (rows) to each target (columns).
const char* const kMatrix[kZenTypeCount][kZenTypeCount] = {
    // undef, bool, number, string, datetime, identifier, list, binary, object, hash, regexp
    /* no value */ {nullptr, "false", "0", "", "", kError, "((undef))", "", kError, "{hash(1/8)}", "~//"},
    /* bool */ {kError, nullptr, "1", "true", "", kError, "((bool)true)", "\x01", kError, "{hash(1/8)}", "~/true/"},
    /* number */
    {kError, "true", nullptr, "3.75", "", kError, "((number)3.75)", "", kError, "{hash(1/8)}", "~/3\\.75/"},
    /* string */
    {kError, "true", "3.75", nullptr, "", kError, "((string)3,75)", "3,75", kError, "{hash(1/8)}", "~/3\\,75/"},
    /* datetime */
    {kError, "true", "2451545.500000000", "2000-01-01 12:00:00", nullptr, kError, "((datetime)2000-01-01 12:00:00)",
     nullptr, kError, "{hash(1/8)}", "~/2000\\-01\\-01\\ 12\\:00\\:00/"},
    /* identifier */
    {kError, "false", "0.000000000", "", "", nullptr, "((identifier))", "", kError, "{hash(1/8)}", "~//"},
    /* list */
    {kError, "true", "1", "(a => (number)1)", "", kError, nullptr, "(a => (number)1)", kError, "{hash(1/8)}",
     "~/\\(a\\ \\=\\>\\ \\(number\\)1\\)/"},
    /* binary */
    {kError, "true", "2.000000000", "ab", "", kError, "((binary)ab)", nullptr, kError, "{hash(1/8)}", "~/ab/"},
    /* object */
    {kError, "false", "0.000000000", "Fake::obj", "", kError, "((object)Fake::obj)", "Fake::obj", nullptr,
     "{hash(1/8)}", "~/Fake\\:\\:obj/"},
    /* hash */
    {kError, "true", "1.000000000", "{hash(1/8)}", "", kError, "(k => (number)1)", "{hash(1/8)}", kError, nullptr,
     "~/\\{hash\\(1\\/8\\)\\}/"},
    /* regexp */
    {kError, "true", "3.000000000", "~/a.b/", "", kError, "((regexp)~/a.b/)", "~/a.b/", kError, "{hash(1/8)}",
     nullptr},
};

// Cells holding nullptr on the diagonal are casts to the type the value has already: nothing
// changes and no error is set. A kError cell also leaves value and name alone but sets an error.
// The other cells give the text of the converted value. A new type needs a row, a column and a
// case in Source.
TEST(ZenCast, TheMatrixOfSourcesAndTargets) {
  for (int source = 0; source < kZenTypeCount; ++source) {
    for (int target = 0; target < kZenTypeCount; ++target) {
      const char* expected = kMatrix[source][target];
      if (source == ZEN_DATETIME && target == ZEN_BINARY) continue;  // eight raw bytes, below
      ZenItem item = Source(source);
      // The text is taken before the cast, to show afterwards that a refused cast left it as it
      // was.
      const GStr before(item.GetString());
      const std::string what = std::string(ZenTypeName(source)) + " to " + ZenTypeName(target);
      item.Cast(target);
      // The two markers share the checks for an unchanged holder and part only on whether an error
      // is set.
      if (expected == nullptr || expected == kError) {
        EXPECT_EQ(item.GetType(), source == 0 ? ZEN_UNDEF : source) << what;
        EXPECT_EQ(item.GetName(), "v") << what << ": unchanged";
        EXPECT_STREQ(item.GetString(), before) << what;
        if (expected == kError) {
          ASSERT_NE(item.GetError(), nullptr) << what;
          EXPECT_EQ(item.GetError()->Attributes().Find("errmsg")->text,
                    GStr("Cannot cast to ") + ZenTypeName(target));
        } else {
          EXPECT_EQ(item.GetError(), nullptr) << what;
        }
        continue;
      }
      EXPECT_EQ(item.GetError(), nullptr) << what;
      EXPECT_EQ(item.GetType(), target) << what;
      EXPECT_STREQ(item.GetString(), expected) << what;
      // A cast that succeeds drops the name, unlike a refused one, while the span moves on to the
      // new value.
      EXPECT_FALSE(item.HasName()) << what;
      const bool spanned = source != ZEN_UNDEF;  // a holder without value has no span
      EXPECT_EQ(item.GetSourceStart(), spanned ? 1 : -1) << what;
      EXPECT_EQ(item.GetSourceEnd(), spanned ? 4 : -1) << what;
      EXPECT_EQ(item.GetValue()->GetSourceLine(), spanned ? 2 : 0) << what;
    }
  }
}

TEST(ZenCast, NumbersFromTextTakeTheirDecimalsAsPrecision) {
  struct Case {
    const char* text;
    double value;
    int precision;
  };
  // Comma and point both start the decimals. The expected precision follows the text and not the
  // value: "-7.25000" gives 5, and "  1.5e3" gives 3, as many as the characters after its point,
  // though the value is 1500. "0x10" ends at the x and gives 0. "12abc.5", whose number ends
  // before the point, is expected with 9.
  const Case cases[] = {
      {"3,75", 3.75, 2}, {"12abc", 12, 0},  {"abc", 0, 0},      {"  1.5e3", 1500, 3},
      {"0x10", 0, 0},    {"12abc.5", 12, 9}, {"-7.25000", -7.25, 5}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    ZenItem item(c.text);
    item.Cast(ZEN_NUMBER);
    EXPECT_EQ(item.GetNumber(), c.value) << c.text;
    EXPECT_EQ(item.GetValue()->GetPrecision(), c.precision) << c.text;
  }
}

TEST(ZenCast, DatesFromDayNumbersAndFromText) {
  // A quarter of a day is six hours, so 2451545.25 becomes 06:00:00 on 2000-01-01. The day
  // number's precision of 2 is not carried over.
  ZenItem days(2451545.25, 2), text("2026-12-10"), junk("soon");
  days.Cast(ZEN_DATETIME);
  text.Cast(ZEN_DATETIME);
  junk.Cast(ZEN_DATETIME);
  EXPECT_STREQ(days.GetString(), "2000-01-01 06:00:00");
  EXPECT_EQ(days.GetValue()->GetPrecision(), 0);
  // A text without a time of day stays a plain date.
  EXPECT_STREQ(text.GetString(), "2026-12-10");
  // Text that is no date still becomes a datetime, one with empty text, and not an error.
  EXPECT_EQ(junk.GetType(), ZEN_DATETIME);
  EXPECT_STREQ(junk.GetString(), "");
}

TEST(ZenCast, NumbersAndDatesToBinaryGiveEightLittleEndianBytes) {
  // This covers the datetime to binary cell that the matrix test passes over.
  for (int type : {ZEN_NUMBER, ZEN_DATETIME}) {
    ZenItem item = Source(type);
    // The number must be read first, since the cast replaces the value; for the date it is
    // 2451545.5.
    const double number = item.GetNumber();
    item.Cast(ZEN_BINARY);
    ASSERT_EQ(item.GetBinaryLength(), 8);
    double read = 0;
    // Copying into a double uses the machine's own byte order, so the check agrees with the bytes
    // named in the title only on a little-endian machine.
    std::memcpy(&read, item.GetBinaryData(), 8);
    EXPECT_EQ(read, number);
  }
  ZenItem truth(true);
  truth.Cast(ZEN_BINARY);
  // A bool gives one byte holding 1, not the text "true" and not eight bytes.
  EXPECT_EQ(truth.GetBinaryLength(), 1);
  EXPECT_EQ(truth.GetBinaryData()[0], 1);
}

TEST(ZenCast, ListsAndHashesConvertByName) {
  ZenItem list;
  list.SetList();
  const ZenItem one(1.0, 0), two(2.0, 0), three(3.0, 0);
  list.AddToList(&one, "First", true);
  list.AddToList(&two, nullptr, true);
  list.AddToList(&three, "first", true);
  // "First" and "first" become the same lower-case key, so three elements leave two entries: first
  // with 3, and the empty key with the unnamed 2.
  list.Cast(ZEN_HASH);
  ASSERT_EQ(list.GetHash()->GetCount(), 2) << "a later equal key replaces";
  EXPECT_EQ(list.FindMember("first")->GetNumber(), 3);
  EXPECT_EQ(list.FindMember("first")->GetName(), "first");
  EXPECT_EQ(list.FindMember("")->GetNumber(), 2);

  ZenItem hash;
  hash.SetHash();
  hash.SetHashItem(new ZenItem(one, false), "Key");
  hash.Cast(ZEN_LIST);
  // The element takes its name from the stored key, which was put in lower case when "Key" was
  // set.
  EXPECT_EQ(hash.GetListItem(0)->GetName(), "key");
  EXPECT_EQ(hash.GetListItem(0)->GetValue(), one.GetValue()) << "values are shared";

  ZenItem named(5.0, 0);
  named.SetLowerName("Total");
  // A single value becomes a hash of one entry, whose key is the name its holder had before the
  // cast.
  named.Cast(ZEN_HASH);
  EXPECT_EQ(named.FindMember("total")->GetName(), "total");
  ZenItem unnamed(5.0, 0);
  unnamed.Cast(ZEN_HASH);
  // Without a name the entry goes under the empty key, and its holder stays unnamed rather than
  // getting an empty name.
  EXPECT_EQ(unnamed.FindMember("")->GetNumber(), 5);
  EXPECT_FALSE(unnamed.FindMember("")->HasName());
}

TEST(ZenCast, ARoundTripThroughAHashLowerCasesTheNames) {
  ZenItem list;
  list.SetList();
  const ZenItem one(1.0, 0);
  list.AddToList(&one, "Name", true);
  const GStr mixed("MiXed");
  // The element is renamed inside the list, so it is the cast, and not AddToList, that meets the
  // mixed case.
  list.GetListItem(0)->SetName(&mixed);
  list.Cast(ZEN_HASH);
  list.Cast(ZEN_LIST);
  EXPECT_EQ(list.GetListItem(0)->GetName(), "mixed");
}

TEST(ZenCast, TextToRegexpMatchesLiterally) {
  ZenItem item("a.b");
  // The cast escapes the point, so the pattern is a\.b and must not match "axb".
  item.Cast(ZEN_REGEXP);
  // The pointer is borrowed from the value, so item has to outlive its use.
  const ZenRegexp* regexp = item.GetValue()->GetRegexp();
  ASSERT_NE(regexp, nullptr);
  MatchData data = MakeMatchData(*regexp);
  // Match gives a negative result for no match and zero or more for a match.
  EXPECT_GE(regexp->Match("a.b", 3, 0, data.get()), 0);
  EXPECT_LT(regexp->Match("axb", 3, 0, data.get()), 0);
}

TEST(ZenCast, CodesOutsideTheTypesAreErrors) {
  // Eleven types take the codes 0 to 10, so 11 is the first code past them. The refusal leaves the
  // number as it was.
  for (int code : {-1, 11, 42}) {
    ZenItem item(1.0, 0);
    item.Cast(code);
    ASSERT_NE(item.GetError(), nullptr);
    EXPECT_EQ(item.GetError()->Attributes().Find("errmsg")->text,
              code == -1 ? "Cannot cast to number" : "Cannot cast to unknown");
    EXPECT_EQ(item.GetNumber(), 1);
  }
  ZenItem shared(1.0, 0);
  const ZenItem other(shared);
  shared.Cast(ZEN_STRING);
  EXPECT_EQ(other.GetType(), ZEN_NUMBER) << "a shared value is replaced, not changed";
}

TEST(ZenEncode, EncodesTheTextFormAndMarksIt) {
  struct Case {
    int encoding;
    const char* text;
    const char* encoded;
  };
  const char* text = "a<b> 'c' \"d\" \\e-{f}";
  // URL encoding turns the point into %2E but keeps the underscore. In the RTF row the hyphen
  // becomes \_ and the braces become \'7b and \'7d; the b after 7b is the text's own letter. The
  // unknown code 99 leaves the text alone, yet the value is still marked as encoded below.
  const Case cases[] = {
      {ZEN_ENCODE_NONE, text, text},
      {ZEN_ENCODE_HTML, text, "a&lt;b&gt; &#39;c&#39; &#34;d&#34; \\e-{f}"},
      {ZEN_ENCODE_URL, "a b.c_d", "a%20b%2Ec_d"},
      {ZEN_ENCODE_SQL, "it's", "it''s"},
      {ZEN_ENCODE_QUOTE, text, "a<b> \\'c\\' \\\"d\\\" \\\\e-{f}"},
      {ZEN_ENCODE_RTF, "a-{b}\t", "a\\_\\'7bb\\'7d\\tab "},
      {99, text, text},
  };
  for (const Case& c : cases) {
    ZenItem item(c.text);
    item.SetLowerName("v");
    item.SetSource(3, 9, 1);
    // The copy shares the value, so Encode has to work on a value of its own.
    const ZenItem other(item);
    item.Encode(c.encoding);
    EXPECT_STREQ(item.GetString(), c.encoded) << c.encoding;
    EXPECT_TRUE(item.GetValue()->IsEncoded());
    // Encoding keeps the name as well as the span, whereas a cast to another type drops the name.
    EXPECT_EQ(item.GetName(), "v");
    EXPECT_EQ(item.GetSourceStart(), 3);
    EXPECT_EQ(item.GetSourceEnd(), 9);
    EXPECT_EQ(item.GetValue()->GetSourceLine(), 1);
    EXPECT_FALSE(other.GetValue()->IsEncoded()) << "the shared value is left alone";
  }
  ZenItem number(2.5, 1), none;
  // What is encoded is the text form, so a number ends up as the string "2.5" and a holder without
  // value as an empty string, which is marked too.
  number.Encode(ZEN_ENCODE_HTML);
  none.Encode(ZEN_ENCODE_URL);
  EXPECT_EQ(number.GetType(), ZEN_STRING);
  EXPECT_STREQ(number.GetString(), "2.5");
  EXPECT_STREQ(none.GetString(), "");
  EXPECT_TRUE(none.GetValue()->IsEncoded());
}

TEST(ZenEncode, NamesOfTheEncodings) {
  struct Case {
    const char* name;
    int code;
  };
  // Names match without regard to case; an unknown, empty or null name gives -1, which is none of
  // the codes.
  for (const Case c : {Case{"none", 0}, Case{"HTML", 1}, Case{"Url", 2}, Case{"sql", 3}, Case{"QUOTE", 4},
                       Case{"rtf", 5}, Case{"xml", -1}, Case{"", -1}, Case{nullptr, -1}}) {
    EXPECT_EQ(ZenEncodingFromName(c.name), c.code) << (c.name ? c.name : "null");
  }
}

}  // namespace
