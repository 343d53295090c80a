// The scanner's tokens: codes, the values it builds, spans and line counts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/values/expr/zen_lexer.h"
#include "engine/values/expr/zen_tokens.h"
#include "engine/values/numbers/number_text.h"
#include "tests/engine/values/operators/operand_values.h"

namespace {

// One token as "code value [start,end) line": the code as its name or the
// character; the value as the holder shows it (with its name for
// identifiers and cast words), "-" for a span-only token.
std::string Describe(int code, const ZenItem& value) {
  // The names stand in the order of the token codes, since the index is code - RSH_ASSIGN:
  // RSH_ASSIGN itself takes entry 0, LSH_ASSIGN entry 1. A code added in the middle needs its name
  // at the same place, or the later tokens are shown under a neighbour's name. The lookup has no
  // bounds check, so CAST must stay the highest code or the table must grow with it.
  static const char* const kNames[] = {
      "RSH_ASSIGN", "LSH_ASSIGN", "ADD_ASSIGN", "SUB_ASSIGN", "MUL_ASSIGN", "DIV_ASSIGN", "MOD_ASSIGN",
      "AND_ASSIGN", "OR_ASSIGN",  "XOR_ASSIGN", "BOOL_AND_ASSIGN", "BOOL_OR_ASSIGN", "OR", "AND", "NAMES",
      "EQ",         "NE",         "LT",         "GT",         "LE",         "GE",         "LSH",
      "RSH",        "NOT",        "INCR",       "DECR",       "UMINUS",     "IDENTIFIER", "CONSTANT",
      "CAST"};
  // A code below RSH_ASSIGN is the character itself, so ';' shows as "';'". The cast to char also
  // gives back the byte of a character above 127, as the \xE9 row expects.
  std::string text = code >= RSH_ASSIGN ? kNames[code - RSH_ASSIGN] : std::string("'") + char(code) + "'";
  if (code == IDENTIFIER || code == CAST) {
    text += " " + value.GetName().str();
  } else if (code == CONSTANT) {
    // The part after the slash is the precision, so 1.50 gives "number:1.50/2"; for the strings,
    // bools and regexps in the tables it is 0.
    text += " " + operand::Show(value) + "/" + std::to_string(zenop::GetPrecision(value));
  }
  // The end is exclusive. The line counts the line feeds up to the end of the token, from 0, so a
  // string with a line feed inside it already carries the later line.
  return text + " [" + std::to_string(value.GetSourceStart()) + "," + std::to_string(value.GetSourceEnd()) + ") " +
         std::to_string(zenop::GetSourceLine(value));
}

// What one scan leaves behind: a scan may record an error and still give tokens, so the two are
// kept side by side.
struct Scanned {
  std::vector<std::string> tokens;
  std::string error;  // "errmsg" of the driver's error
};

// Builds a driver for this one text and pulls tokens by hand, without the parser, until the end
// code 0. Neither buffer nor error carries over from one text to the next.
Scanned ScanAll(const std::string& text) {
  ZenLexer lexer(text.c_str());
  lexer.Reset();
  Scanned scanned;
  // The bound keeps a scanner that never reports its end from hanging the test. It also cuts the
  // list at 100 tokens, so a longer case would need a higher bound.
  for (int guard = 0; guard < 100; ++guard) {
    // A fresh value for each token, so a name or span left by the one before cannot pass for this
    // one's.
    ZenItem value;
    const int code = lexer.yylex(&value);
    if (code == 0) break;
    scanned.tokens.push_back(Describe(code, value));
  }
  // Prefers the error's own message and falls back on its code: an overlong hex constant gives a
  // sentence, a regexp that does not compile gives "S050". Without an error the text stays empty.
  if (lexer.GetError()) scanned.error = lexer.GetError()->Attributes().Find("errmsg")
                                            ? lexer.GetError()->Attributes().Find("errmsg")->text.str()
                                            : lexer.GetError()->GetCode().str();
  return scanned;
}

// One row: the text to scan and its tokens as Describe writes them, in order and without the end
// token.
struct ScanCase {
  const char* text;
  std::vector<std::string> tokens;
};

class ScannerTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerTable, GivesTheTokensWithValuesAndSpans) {
  const ScanCase& c = GetParam();
  // Only the tokens are compared, so an error recorded by the scan would not fail a row; the error
  // cases have tests of their own below.
  EXPECT_EQ(ScanAll(c.text).tokens, c.tokens) << c.text;
}

// The longest operator wins at each position, and the rest is scanned anew: "!==" is NE and then
// '=', "+++" is INCR and then '+'. The row without blanks checks that each operator ends where the
// next begins. Characters that form no operator, such as '#' and '@', come through as themselves.
INSTANTIATE_TEST_SUITE_P(
    Operators, ScannerTable,
    ::testing::Values(
        ScanCase{"a<<=b", {"IDENTIFIER a [0,1) 0", "LSH_ASSIGN [1,4) 0", "IDENTIFIER b [4,5) 0"}},
        ScanCase{"a&&=b", {"IDENTIFIER a [0,1) 0", "BOOL_AND_ASSIGN [1,4) 0", "IDENTIFIER b [4,5) 0"}},
        ScanCase{"!==", {"NE [0,2) 0", "'=' [2,3) 0"}},
        ScanCase{"=>=", {"NAMES [0,2) 0", "'=' [2,3) 0"}},
        ScanCase{">>= >> >= > <= < ||= || |= | ^= ^",
                 {"RSH_ASSIGN [0,3) 0", "RSH [4,6) 0", "GE [7,9) 0", "GT [10,11) 0", "LE [12,14) 0",
                  "LT [15,16) 0", "BOOL_OR_ASSIGN [17,20) 0", "OR [21,23) 0", "OR_ASSIGN [24,26) 0",
                  "'|' [27,28) 0", "XOR_ASSIGN [29,31) 0", "'^' [32,33) 0"}},
        ScanCase{"+=++-=--*=/=%=&=&&", {"ADD_ASSIGN [0,2) 0", "INCR [2,4) 0", "SUB_ASSIGN [4,6) 0",
                                        "DECR [6,8) 0", "MUL_ASSIGN [8,10) 0", "DIV_ASSIGN [10,12) 0",
                                        "MOD_ASSIGN [12,14) 0", "AND_ASSIGN [14,16) 0", "AND [16,18) 0"}},
        ScanCase{"+++", {"INCR [0,2) 0", "'+' [2,3) 0"}},
        ScanCase{"# ; @", {"'#' [0,1) 0", "';' [2,3) 0", "'@' [4,5) 0"}}));

// A keyword must fill the whole word, so numberx is an identifier. AND and TRUE count in all-lower
// or all-upper case, while And and True are identifiers with their names lowered, including bytes
// such as \xC4, which becomes \xE4. One "::" joins two words when a word follows it: a::b::c stops
// after a::b, and a::1 after a. A lone \xE9 is only a character, though \xE5r is an identifier.
INSTANTIATE_TEST_SUITE_P(
    Words, ScannerTable,
    ::testing::Values(
        ScanCase{"and AND && And", {"AND [0,3) 0", "AND [4,7) 0", "AND [8,10) 0", "IDENTIFIER and [11,14) 0"}},
        ScanCase{"or OR Or", {"OR [0,2) 0", "OR [3,5) 0", "IDENTIFIER or [6,8) 0"}},
        ScanCase{"not x", {"NOT [0,3) 0", "IDENTIFIER x [4,5) 0"}},
        ScanCase{"!x", {"NOT [0,1) 0", "IDENTIFIER x [1,2) 0"}},
        ScanCase{"ANDx TRUEx numberx", {"IDENTIFIER andx [0,4) 0", "IDENTIFIER truex [5,10) 0",
                                        "IDENTIFIER numberx [11,18) 0"}},
        ScanCase{"UNDEF null True", {"CONSTANT undef:/0 [0,5) 0", "CONSTANT undef:/0 [6,10) 0",
                                     "IDENTIFIER true [11,15) 0"}},
        ScanCase{"TRUE true FALSE false", {"CONSTANT bool:true/0 [0,4) 0", "CONSTANT bool:true/0 [5,9) 0",
                                           "CONSTANT bool:false/0 [10,15) 0", "CONSTANT bool:false/0 [16,21) 0"}},
        ScanCase{"string nostrict Bool", {"CAST string [0,6) 0", "CAST nostrict [7,15) 0",
                                          "IDENTIFIER bool [16,20) 0"}},
        ScanCase{"Total Request::Path", {"IDENTIFIER total [0,5) 0", "IDENTIFIER request::path [6,19) 0"}},
        // Every cast word, then words one letter off a keyword or in another case.
        ScanCase{"bool num number int date time datetime string list hash regex regexp binary none html url sql rtf quote strict nonstrict notstrict nostrict",
                 {"CAST bool [0,4) 0", "CAST num [5,8) 0", "CAST number [9,15) 0", "CAST int [16,19) 0", "CAST date [20,24) 0", "CAST time [25,29) 0", "CAST datetime [30,38) 0", "CAST string [39,45) 0", "CAST list [46,50) 0", "CAST hash [51,55) 0", "CAST regex [56,61) 0", "CAST regexp [62,68) 0", "CAST binary [69,75) 0", "CAST none [76,80) 0", "CAST html [81,85) 0", "CAST url [86,89) 0", "CAST sql [90,93) 0", "CAST rtf [94,97) 0", "CAST quote [98,103) 0", "CAST strict [104,110) 0", "CAST nonstrict [111,120) 0", "CAST notstrict [121,130) 0", "CAST nostrict [131,139) 0"}},
        ScanCase{"nostrictx notstric dat nul NUL Null trUE FALSe sq a b",
                 {"IDENTIFIER nostrictx [0,9) 0", "IDENTIFIER notstric [10,18) 0", "IDENTIFIER dat [19,22) 0", "IDENTIFIER nul [23,26) 0", "IDENTIFIER nul [27,30) 0", "IDENTIFIER null [31,35) 0", "IDENTIFIER true [36,40) 0", "IDENTIFIER false [41,46) 0", "IDENTIFIER sq [47,49) 0", "IDENTIFIER a [50,51) 0", "IDENTIFIER b [52,53) 0"}},
        ScanCase{"list::x", {"IDENTIFIER list::x [0,7) 0"}},
        ScanCase{"a::b::c", {"IDENTIFIER a::b [0,4) 0", "':' [4,5) 0", "':' [5,6) 0", "IDENTIFIER c [6,7) 0"}},
        ScanCase{"a::1", {"IDENTIFIER a [0,1) 0", "':' [1,2) 0", "':' [2,3) 0", "CONSTANT number:1/0 [3,4) 0"}},
        ScanCase{"\xE5r \xC4x9", {"IDENTIFIER \xE5r [0,2) 0", "IDENTIFIER \xE4x9 [3,6) 0"}},
        ScanCase{"\xE9", {"'\xE9' [0,1) 0"}}));

// The precision is the count of digits after the point. There is no exponent and no sign: 1e5 is 1
// followed by the identifier e5, and -1 is two tokens. A point needs a digit after it, so "1."
// leaves '.' over, and 1.2.3 splits into 1.2 and .3. Leading zeros do not mean octal. Sixteen F
// digits are accepted but rounded to the nearest double, which is 2 to the 64th.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ScannerTable,
    ::testing::Values(
        ScanCase{"12 1.50 .5", {"CONSTANT number:12/0 [0,2) 0", "CONSTANT number:1.50/2 [3,7) 0",
                                "CONSTANT number:0.5/1 [8,10) 0"}},
        ScanCase{"1e5", {"CONSTANT number:1/0 [0,1) 0", "IDENTIFIER e5 [1,3) 0"}},
        ScanCase{"1.", {"CONSTANT number:1/0 [0,1) 0", "'.' [1,2) 0"}},
        ScanCase{"1.2.3", {"CONSTANT number:1.2/1 [0,3) 0", "CONSTANT number:0.3/1 [3,5) 0"}},
        ScanCase{"007", {"CONSTANT number:7/0 [0,3) 0"}},
        ScanCase{"0x1F 0X1f", {"CONSTANT number:31/0 [0,4) 0", "CONSTANT number:31/0 [5,9) 0"}},
        ScanCase{"0x", {"CONSTANT number:0/0 [0,1) 0", "IDENTIFIER x [1,2) 0"}},
        ScanCase{"0xFFFFFFFFFFFFFFFF", {"CONSTANT number:18446744073709551616/0 [0,18) 0"}},
        ScanCase{"-1", {"'-' [0,1) 0", "CONSTANT number:1/0 [1,2) 0"}}));

INSTANTIATE_TEST_SUITE_P(
    StringsAndComments, ScannerTable,
    ::testing::Values(
        ScanCase{"'a\\tb'", {"CONSTANT string:a\tb/0 [0,6) 0"}},
        ScanCase{"'it\\'s'", {"CONSTANT string:it's/0 [0,7) 0"}},
        ScanCase{"'C:\\\\x'", {"CONSTANT string:C:\\x/0 [0,7) 0"}},
        ScanCase{"\"\\\"\\x41\"", {"CONSTANT string:\"x41/0 [0,8) 0"}},
        ScanCase{"'a\nb' c", {"CONSTANT string:a\nb/0 [0,5) 1", "IDENTIFIER c [6,7) 1"}},
        ScanCase{"'a\\\nb'", {"''' [0,1) 0", "IDENTIFIER a [1,2) 0", "'\\' [2,3) 0", "IDENTIFIER b [4,5) 1",
                              "''' [5,6) 1"}},
        ScanCase{"'open", {"''' [0,1) 0", "IDENTIFIER open [1,5) 0"}},
        ScanCase{"x // note\n+ 1", {"IDENTIFIER x [0,1) 0", "'+' [10,11) 1", "CONSTANT number:1/0 [12,13) 1"}},
        ScanCase{"/* a **/ b */ c", {"IDENTIFIER c [14,15) 0"}},
        ScanCase{"/***/ x", {"'/' [0,1) 0", "'*' [1,2) 0", "'*' [2,3) 0", "'*' [3,4) 0", "'/' [4,5) 0",
                             "IDENTIFIER x [6,7) 0"}},
        ScanCase{"/* a\nb */ c", {"IDENTIFIER c [10,11) 1"}},
        ScanCase{"a /* open", {"IDENTIFIER a [0,1) 0", "'/' [2,3) 0", "'*' [3,4) 0", "IDENTIFIER open [5,9) 0"}},
        // One blank, then a '/', more blanks, a line feed or the end.
        ScanCase{"a /b / c", {"IDENTIFIER a [0,1) 0", "'/' [2,3) 0", "IDENTIFIER b [3,4) 0", "'/' [5,6) 0",
                              "IDENTIFIER c [7,8) 0"}},
        ScanCase{"a \n b  c //x\n d ", {"IDENTIFIER a [0,1) 0", "IDENTIFIER b [4,5) 1", "IDENTIFIER c [7,8) 1",
                                        "IDENTIFIER d [14,15) 2"}}));

// The constant keeps its delimiters, escapes and flags as written. An empty body is no regexp:
// "~//" gives '~', and the two slashes left then start a line comment. Flags end at the first
// character that is not one, so ix2 leaves the number 2.
INSTANTIATE_TEST_SUITE_P(
    Regexps, ScannerTable,
    ::testing::Values(ScanCase{"~/a\\/b/gi x", {"CONSTANT regexp:~/a\\/b/gi/0 [0,9) 0", "IDENTIFIER x [10,11) 0"}},
                      ScanCase{"~//", {"'~' [0,1) 0"}},
                      ScanCase{"~/a/ix2", {"CONSTANT regexp:~/a/ix/0 [0,6) 0", "CONSTANT number:2/0 [6,7) 0"}},
                      ScanCase{"~/open", {"'~' [0,1) 0", "'/' [1,2) 0", "IDENTIFIER open [2,6) 0"}}));

// The limit is on digits, not on the value: both texts have 17 after the 0x, and the first is
// refused though it is worth just 1. The token still spans all 19 characters, so scanning can go
// on behind it.
TEST(Scanner, HexBeyondSixtyFourBitsRecordsAnErrorAndGivesZero) {
  for (const char* text : {"0x00000000000000001", "0x123456789ABCDEF01"}) {
    const Scanned scanned = ScanAll(text);
    EXPECT_EQ(scanned.tokens, std::vector<std::string>{"CONSTANT number:0/0 [0,19) 0"}) << text;
    EXPECT_EQ(scanned.error, "Invalid hex constant (exceeds 64 bits)") << text;
  }
  // The same value in sixteen digits is within the limit and records nothing.
  EXPECT_EQ(ScanAll("0x0000000000000001").error, "");
}

// The group opened in the pattern is never closed. The token keeps the span of the faulty text but
// holds an empty regexp, shown as "~//" before the "/0" of its precision, and the tokens after it
// still come.
TEST(Scanner, ARegexpThatDoesNotCompileRecordsItsErrorAndGivesTheEmptyRegexp) {
  const Scanned scanned = ScanAll("~/a(/ + 1");
  EXPECT_EQ(scanned.tokens, (std::vector<std::string>{"CONSTANT regexp:~///0 [0,5) 0", "'+' [6,7) 0",
                                                       "CONSTANT number:1/0 [8,9) 0"}));
  EXPECT_EQ(scanned.error, "S050");
}

TEST(Scanner, TheEndIsZeroOnEveryCallAndStopsAtTheFirstNul) {
  ZenLexer lexer("a ");
  lexer.Reset();
  ZenItem value;
  EXPECT_EQ(lexer.yylex(&value), IDENTIFIER);
  // A caller may ask again after the end; the scanner neither restarts nor reads past the text.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lexer.yylex(&value), 0);
  // The trailing blank has been consumed, so the end is the text's length, not the 1 where the
  // identifier ended.
  EXPECT_EQ(lexer.GetTokenEnd(), 2);
}

TEST(Scanner, ReadsItsInputInPiecesOfThirtyTwo) {
  const std::string text(100, 'x');
  ZenLexer lexer(text.c_str());
  lexer.Reset();
  // Larger than 32, so the sizes below show the driver's own limit and not the buffer's.
  char piece[64];
  std::vector<int> sizes;
  for (int count; (count = lexer.LexerInput(piece, sizeof piece)) > 0;) sizes.push_back(count);
  EXPECT_EQ(sizes, (std::vector<int>{32, 32, 32, 4}));
  // Rewinds a text that has been read to its end; without this the next call would give 0.
  lexer.Reset();
  EXPECT_EQ(lexer.LexerInput(piece, 5), 5);
  // No room gives 0 even with text left, so 0 means the end only when room was offered.
  EXPECT_EQ(lexer.LexerInput(piece, 0), 0);
}

// Decimal constants read as the language's number reading reads their text,
// to the bit: short ones are read by the scanner itself, longer ones by it.
TEST(Scanner, DecimalConstantsGiveTheDoubleOfTheNumberReading) {
  // Chosen around the limits: 15 digits against 16, with and without a point, 2 to the 53rd plus
  // 1, which no double can hold, and fractions such as 0.1 that have no exact binary form.
  std::vector<std::string> texts = {"0", "1", "9", "10", "0.1", "0.3", ".5", "0.0", "00.10", "123456789012345",
                                    "999999999999999", "1234567890123456", "9007199254740993", "0.000000000000001",
                                    "0.0000000000000001", "12345678.1234567", "1234567.12345678",
                                    "99999999999999999999999", "1.7976931348623157", "4.35", "2.675", "1.005"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(28);
  for (int i = 0; i < 20000; ++i) {
    std::string text(1 + random() % 18, '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    // For four digits this gives 0 to 4. Only 1 to 3 insert a point, which keeps a digit on both
    // sides of it; 0 and 4 leave a whole number.
    const size_t point = random() % (text.size() + 1);
    if (point > 0 && point < text.size()) text.insert(point, ".");
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    ZenLexer lexer(text.c_str());
    lexer.Reset();
    ZenItem value;
    ASSERT_EQ(lexer.yylex(&value), CONSTANT) << text;
    const double scanned = value.GetNumber();
    const double read = ReadDecimal(text);
    // Comparing bytes catches a difference in the last bit, which the printed values in the
    // message may not show.
    ASSERT_EQ(std::memcmp(&scanned, &read, sizeof scanned), 0) << text << ": " << scanned << " against " << read;
    // One token must take the whole text; a constant cut short could otherwise go unnoticed.
    EXPECT_EQ(lexer.GetTokenEnd(), static_cast<int>(text.size())) << text;
  }
}

// The scanner's buffer holds the whole text however many pieces it takes.
TEST(Scanner, TextsOfOneAndMorePiecesScanWhole) {
  // The lengths lie around multiples of the 32-character piece. The '+' sits at offset length - 1,
  // so with 32 it ends the first piece and with 33 it opens the second, while the identifier
  // before it crosses the border from 34 characters on.
  for (const size_t length : {1, 31, 32, 33, 63, 64, 65, 100}) {
    const std::string text = std::string(length - 1, 'a') + "+";
    const Scanned scanned = ScanAll(text + "b");
    // With length 1 there is no 'a' before the '+', so the list starts with the operator.
    const std::vector<std::string> expected =
        length == 1 ? std::vector<std::string>{"'+' [0,1) 0", "IDENTIFIER b [1,2) 0"}
                    : std::vector<std::string>{"IDENTIFIER " + text.substr(0, length - 1) + " [0," +
                                                   std::to_string(length - 1) + ") 0",
                                               "'+' [" + std::to_string(length - 1) + "," + std::to_string(length) +
                                                   ") 0",
                                               "IDENTIFIER b [" + std::to_string(length) + "," +
                                                   std::to_string(length + 1) + ") 0"};
    EXPECT_EQ(scanned.tokens, expected) << length;
  }
}

// The x stands at 40000, beyond the 32767 a span can hold. Start and end are both held at that
// limit, which leaves an empty span, while the name is still read in full.
TEST(Scanner, SpansPastTheSixteenBitRangeSaturate) {
  const std::string text = std::string(40000, ' ') + "x";
  const Scanned scanned = ScanAll(text);
  EXPECT_EQ(scanned.tokens, std::vector<std::string>{"IDENTIFIER x [32767,32767) 0"});
}

}  // namespace
