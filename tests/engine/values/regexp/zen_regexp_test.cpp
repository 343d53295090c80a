/*
 * Checks how a pattern and its flag letters become compiled PCRE2 code and what can then be asked
 * of it. A ZenRegexp is compiled first, since matching and GetInfo work on the code Compile leaves
 * behind. Its letters follow the Windows-1252 tables, while CompileRegexp, which returns the bare
 * code, follows PCRE2's default ones. Both must raise S050 with the offset of the error for a bad
 * pattern.
 */
#include "engine/values/regexp/zen_regexp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/foundation/error_test_fixture.h"

namespace {

class ZenRegexpTest : public ErrorTestFixture {};

bool Matches(const ZenRegexp& regexp, const std::string& subject) {
  MatchData data = MakeMatchData(regexp);
  // Any negative result, be it no match or an error, counts as false.
  return regexp.Match(subject.data(), subject.size(), 0, data.get()) >= 0;
}

TEST_F(ZenRegexpTest, FlagLettersMapToOptions) {
  struct Case {
    const char* flags;
    uint32_t options;
    bool global;
  };
  // Letters count in either case, g sets the global mark and no PCRE2 option, and unknown letters
  // such as q and z are skipped: "zzmi" leaves caseless and multiline.
  const Case cases[] = {
      {"", 0, false},
      {"gi", PCRE2_CASELESS, true},
      {"q", 0, false},
      {"ISXMU", PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_EXTENDED | PCRE2_MULTILINE | PCRE2_UNGREEDY, false},
      {"G", 0, true},
      {"zzmi", PCRE2_CASELESS | PCRE2_MULTILINE, false},
  };
  for (const Case& c : cases) {
    ZenRegexp regexp;
    regexp.Compile("a.b", c.flags);
    EXPECT_EQ(regexp.GetInfo(RegexpInfo::kOptions), static_cast<long>(c.options)) << c.flags;
    EXPECT_EQ(regexp.IsGlobal(), c.global) << c.flags;
    EXPECT_EQ(regexp.GetFlags(), c.flags);
    EXPECT_EQ(regexp.GetPattern(), "a.b");
  }
}

TEST_F(ZenRegexpTest, OptionsChangeWhatMatches) {
  ZenRegexp caseless, plain, dotall, ungreedy;
  caseless.Compile("abc", "i");
  plain.Compile("abc", nullptr);
  dotall.Compile("a.c", "s");
  ungreedy.Compile("^a+", "u");
  EXPECT_TRUE(Matches(caseless, "xABCx"));
  EXPECT_FALSE(Matches(plain, "xABCx"));
  EXPECT_TRUE(Matches(dotall, "a\nc"));
  MatchData data = MakeMatchData(ungreedy);
  ASSERT_EQ(ungreedy.Match("aaa", 3, 0, data.get()), 1);
  // Entry 1 of the ovector is the end of the whole match: 1 here, where a greedy a+ would reach 3.
  EXPECT_EQ(pcre2_get_ovector_pointer(data.get())[1], 1u) << "ungreedy takes one a";
}

TEST_F(ZenRegexpTest, The1252LettersAreLettersWithCase) {
  ZenRegexp caseless, word, upper;
  // The literal is split because B is a hex digit and would otherwise be read as part of the \x
  // escape.
  caseless.Compile("\xC4" "B", "i");  // ÄB
  word.Compile("^\\w+$", "");
  upper.Compile("^[[:upper:]]+$", "");
  EXPECT_TRUE(Matches(caseless, "\xE4" "b"));  // äb
  EXPECT_TRUE(Matches(word, "\xE9t\xE9"));     // été
  EXPECT_TRUE(Matches(upper, "\xC5\xD6\x8A"));  // ÅÖŠ
  EXPECT_FALSE(Matches(upper, "\xE5"));
}

TEST_F(ZenRegexpTest, ABadPatternRaisesS050WithItsOffset) {
  struct Case {
    const char* pattern;
    int errpos;
  };
  // A missing bracket is noticed at the end of the pattern, so "(abc" gives 4 and "a[b" gives 3; a
  // stray one is reported where it stands, as in "ab)" at 2.
  for (const Case& c : {Case{"(abc", 4}, Case{"ab)", 2}, Case{"a[b", 3}, Case{"*", 0}}) {
    ZenRegexp regexp;
    try {
      regexp.Compile(c.pattern, "g");
      ADD_FAILURE() << c.pattern << " compiled";
    } catch (GFatalExc* raised) {
      // The exception is thrown as a pointer; taking ownership at once frees it even when an
      // ASSERT leaves the test early.
      std::unique_ptr<GFatalExc> exception(raised);
      ASSERT_NE(dynamic_cast<GFuncExc*>(raised), nullptr);
      const refptr<GErrMsg>& error = exception->GetError();
      EXPECT_EQ(error->GetCode(), "S050");
      EXPECT_EQ(error->GetRawMessage(), "Error in regexp");
      EXPECT_EQ(error->Attributes().Find("regexp")->text, c.pattern);
      EXPECT_EQ(error->Attributes().Find("errpos")->number, c.errpos) << c.pattern;
      EXPECT_FALSE(error->Attributes().Find("error")->text.IsEmpty());
    }
    EXPECT_FALSE(regexp.IsCompiled());
    EXPECT_EQ(regexp.GetPattern(), c.pattern) << "kept for the value's text form";
    EXPECT_EQ(regexp.GetInfo(RegexpInfo::kCaptureCount), -1);
  }
}

TEST_F(ZenRegexpTest, CompileRegexpUsesTheDefaultTablesAndRaisesS050ForABadPattern) {
  // Options are passed as PCRE2 bits here, not as flag letters.
  const std::shared_ptr<const pcre2_code> word = CompileRegexp("^\\w+$", PCRE2_CASELESS);
  MatchData data(pcre2_match_data_create_from_pattern(word.get(), nullptr));
  const auto matches = [&](const char* subject) {
    return pcre2_match(word.get(), reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_ZERO_TERMINATED, 0, 0, data.get(),
                       nullptr) >= 0;
  };
  EXPECT_TRUE(matches("Orders_2"));
  EXPECT_FALSE(matches("\xE9t\xE9")) << "1252 letters are no word characters here";
  try {
    CompileRegexp("(FROM", PCRE2_CASELESS);
    ADD_FAILURE() << "compiled";
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> exception(raised);
    ASSERT_NE(dynamic_cast<GFuncExc*>(raised), nullptr);
    const refptr<GErrMsg>& error = exception->GetError();
    EXPECT_EQ(error->GetCode(), "S050");
    EXPECT_EQ(error->Attributes().Find("regexp")->text, "(FROM");
    EXPECT_EQ(error->Attributes().Find("errpos")->number, 5);
    EXPECT_FALSE(error->Attributes().Find("error")->text.IsEmpty());
  }
}

TEST_F(ZenRegexpTest, GetInfoAnswersNamedQueries) {
  ZenRegexp regexp;
  regexp.Compile("(?<year>\\d{4})-(\\d\\d)\\1", "");
  EXPECT_EQ(regexp.GetInfo(RegexpInfo::kCaptureCount), 2);
  EXPECT_EQ(regexp.GetInfo(RegexpInfo::kBackrefMax), 1);
  // Four digits, the dash, two digits and the four repeated by \1: 4 + 1 + 2 + 4 = 11.
  EXPECT_EQ(regexp.GetInfo(RegexpInfo::kMinLength), 11);
  EXPECT_EQ(regexp.GetInfo(RegexpInfo::kNameCount), 1);
  EXPECT_GT(regexp.GetInfo(RegexpInfo::kNameEntrySize), 4);
  EXPECT_GT(regexp.GetInfo(RegexpInfo::kSize), 0);
}

TEST_F(ZenRegexpTest, ACopySharesTheCompiledCode) {
  ZenRegexp original;
  original.Compile("x+", "gi");
  const ZenRegexp copy(original);
  // Equal pointers show that copying does not compile the pattern again.
  EXPECT_EQ(copy.GetCode(), original.GetCode());
  EXPECT_TRUE(copy.IsGlobal());
  EXPECT_TRUE(Matches(copy, "XX"));
}

}  // namespace
