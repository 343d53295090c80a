/*
 * Checks MimeEncodeWord in its two modes: with a charset it writes folded header words, with a
 * null charset a quoted-printable body. Exact cases pin down the form, and Python's own decoders
 * confirm that longer texts come back. The texts travel to Python and back as hex, so that quotes,
 * line breaks and NUL bytes survive the shell and the line-wise output.
 */
#include "engine/foundation/codecs/mime_word.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/hex_text.h"

namespace {

std::string Unhex(const std::string& hex) {
  std::string bytes;
  // Takes two digits at a time; an odd last digit is dropped, and std::stoi throws if a pair does
  // not start with a hex digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Runs Debian's python3 with `script` over the texts (passed as hex) and
// returns what it prints, one hex-encoded line per text.
std::vector<std::string> DecodeWithPython(const char* script, const std::vector<std::string>& texts) {
  // The script stands between single quotes in the shell command, so it must not contain one
  // itself; the hex arguments need no quoting.
  std::string command = std::string("/usr/bin/python3 -c '") + script + "'";
  for (const std::string& text : texts) command += " " + HexOf(text);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  // pclose gives the exit status, so a script that raised an error fails here, with the command
  // shown.
  EXPECT_EQ(pclose(pipe), 0) << "python3 failed on: " << command;
  std::vector<std::string> decoded;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) decoded.push_back(Unhex(line));
  return decoded;
}

// decode_header gives str parts when it finds no encoded word and bytes otherwise; both are
// brought to bytes before they are joined.
constexpr const char* kHeaderDecoder =
    "import sys, email.header\n"
    "for arg in sys.argv[1:]:\n"
    "    parts = email.header.decode_header(bytes.fromhex(arg).decode(\"ascii\"))\n"
    "    print(b\"\".join(p if isinstance(p, bytes) else p.encode(\"ascii\") for p, _ in parts).hex())\n";

constexpr const char* kBodyDecoder =
    "import sys, quopri\n"
    "for arg in sys.argv[1:]:\n"
    "    print(quopri.decodestring(bytes.fromhex(arg)).hex())\n";

std::string Encoded(const std::string& text, const char* charset) {
  GStr encoded(text);
  // Expects that something was encoded, so a text that needs no encoding must not be passed here.
  EXPECT_TRUE(MimeEncodeWord(encoded, charset)) << text;
  return encoded.str();
}

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Cuts at CR LF only. A text ending in CR LF gives no empty last line, but an empty line in the
  // middle is kept.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The literals are split after some escapes because \x takes every hex digit that follows: "\xDF"
// "e" in one piece would read as \xDFe.
const std::string kLong1252 =
    "Gr\xFC\xDF" "e aus K\xF6ln: \x80 100, \"zitiert\", Tabs\there, Stra\xDF" "e, \xC4rger, \xE9t\xE9, "
    "noch mehr Text bis \xFC" "ber die Faltstelle hinaus und weiter \xE4\xF6\xFC\xC4\xD6\xDC\xDF\xE4\xF6\xFC";

TEST(MimeEncodeWordTest, LeavesPlainPrintableAsciiAlone) {
  for (const char* charset : {"iso-8859-1", static_cast<const char*>(nullptr)}) {
    GStr text("Plain text = fine ~ 100%");
    const char* before = text.c_str();
    EXPECT_FALSE(MimeEncodeWord(text, charset));
    // The same pointer shows that the text was neither rewritten nor copied.
    EXPECT_EQ(text.c_str(), before);
    GStr empty;
    EXPECT_FALSE(MimeEncodeWord(empty, charset));
  }
}

TEST(MimeEncodeWordTest, HeaderWordsHaveTheExactForm) {
  EXPECT_EQ(Encoded("K\xE4se", "iso-8859-1"), "=?iso-8859-1?q?K=E4se?=");
  // In a header word "_" stands for a blank, so a real underscore has to become =5F; "?" and "="
  // would be taken for the word's own marks.
  EXPECT_EQ(Encoded("a b_c?=!*+-/\x7F", "x"), "=?x?q?a=20b=5Fc=3F=3D!*+-/=7F?=");
  // Quotes that enclose the whole text are dropped, not encoded.
  EXPECT_EQ(Encoded("\"M\xFCller\"", "windows-1252"), "=?windows-1252?q?M=FCller?=");
  EXPECT_EQ(Encoded("\"\x01", "x"), "=?x?q?=22=01?=") << "a lone quote does not enclose anything";
  EXPECT_EQ(Encoded("ab  \t\x01", "x"), "=?x?q?ab=20=20=09=01?=");
}

TEST(MimeEncodeWordTest, HeaderWordsFoldFromTheCharsetLengthPlus25) {
  // "utf-8": the count starts at 30, an escape takes 3 columns; the first
  // word takes 14 before passing 71, a folded one (starting at 11) takes 21.
  const std::string encoded = Encoded(std::string(40, '\xE4'), "utf-8");
  const std::vector<std::string> lines = Lines(encoded);
  ASSERT_EQ(lines.size(), 3u) << encoded;
  auto escapes = [](const std::string& line) { return static_cast<int>(line.size() - line.find("?q?") - 5) / 3; };
  EXPECT_EQ(lines[0], "=?utf-8?q?" + Repeat("=E4", 14) + "?=");
  EXPECT_EQ(escapes(lines[1]), 21);
  // What is left of the 40 bytes after 14 and 21.
  EXPECT_EQ(escapes(lines[2]), 5);
  EXPECT_EQ(lines[1].rfind(" =?utf-8?q?", 0), 0u) << "a folded line starts with a blank";
  for (const std::string& line : lines) EXPECT_LE(line.size(), 76u) << line;
}

TEST(MimeEncodeWordTest, HeaderWordsDecodeBackWithPython) {
  const std::vector<std::string> texts = {
      "K\xE4se",
      kLong1252,
      "\"Zitat mit \xE4 und \\\" darin\"",
      "trailing blanks \xE4  \t ",
      "two\r\nlines \xE4",
      std::string(200, '\x80'),
  };
  std::vector<std::string> encoded;
  for (const std::string& text : texts) encoded.push_back(Encoded(text, "windows-1252"));
  const std::vector<std::string> decoded = DecodeWithPython(kHeaderDecoder, encoded);
  // DecodeWithPython returns an empty list if the pipe fails; stopping here keeps the loop from
  // indexing past it.
  ASSERT_EQ(decoded.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string expected = texts[i];
    // The encoder drops enclosing quotes, so the expected text loses them too; the escaped quote
    // inside stays.
    if (expected.front() == '"' && expected.back() == '"') expected = expected.substr(1, expected.size() - 2);
    EXPECT_EQ(decoded[i], expected) << encoded[i];
    for (const std::string& line : Lines(encoded[i])) EXPECT_LE(line.size(), 76u) << line;
  }
}

TEST(MimeEncodeWordTest, BodyIsQuotedPrintableWithTheExactForm) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // LF and CR LF both end a line and come out as CR LF, while a CR without LF is escaped. Blanks
  // and tabs are escaped only at the end of a line: "c\td" keeps its tab, "y\t" becomes y=09. A
  // last line without a line end gains one.
  const Case cases[] = {
      {"a\xE4" "b", "a=E4b\r\n"},
      {"\xE4\n", "=E4\r\n"},                         // an empty last line adds nothing
      {"\xE4\n\n", "=E4\r\n\r\n"},
      {"x  \n\xE4\t\r\ny\t", "x=20=20\r\n=E4=09\r\ny=09\r\n"},
      {"a=b\x01 c\td", "a=3Db=01 c\td\r\n"},
      {"cr\rinside\xE4", "cr=0Dinside=E4\r\n"},
      {"\x7F~", "=7F~\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encoded(c.text, nullptr), c.expected) << c.text;
}

TEST(MimeEncodeWordTest, BodySoftBreaksKeepLinesWithin76) {
  const std::string encoded = Encoded(std::string(100, 'a') + "\xE4" + std::string(60, '\xE4'), nullptr);
  const std::vector<std::string> lines = Lines(encoded);
  ASSERT_GE(lines.size(), 3u);
  // The break comes after the 73rd character. An escape begun at count 72 ends at 75, and the "="
  // of the soft break makes 76, the longest line allowed.
  EXPECT_EQ(lines[0], std::string(73, 'a') + "=") << "a soft break once the count passes 72";
  for (const std::string& line : lines) EXPECT_LE(line.size(), 76u) << line;
}

TEST(MimeEncodeWordTest, BodyDecodesBackWithPython) {
  struct Case {
    std::string text;
    std::string expected;  // its lines, each ended by CR LF
  };
  // The NUL case gives its lengths, 9 bytes in and 11 out with CR LF, because a C string would end
  // after "nul".
  const std::vector<Case> cases = {
      {"K\xE4se", "K\xE4se\r\n"},
      {kLong1252 + "\n" + kLong1252 + "\r\n", kLong1252 + "\r\n" + kLong1252 + "\r\n"},
      {"\"quoted \xE4\"", "\"quoted \xE4\"\r\n"},
      {"trailing  \t\nblanks \xE4 \t", "trailing  \t\r\nblanks \xE4 \t\r\n"},
      {"crlf\r\nlf\nend\xE4\n", "crlf\r\nlf\r\nend\xE4\r\n"},
      {std::string(300, '=') + "\x01", std::string(300, '=') + "\x01\r\n"},
      {std::string("nul\0byte\x80", 9), std::string("nul\0byte\x80\r\n", 11)},
  };
  std::vector<std::string> encoded;
  for (const Case& c : cases) encoded.push_back(Encoded(c.text, nullptr));
  const std::vector<std::string> decoded = DecodeWithPython(kBodyDecoder, encoded);
  ASSERT_EQ(decoded.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(decoded[i], cases[i].expected) << encoded[i];
    for (const std::string& line : Lines(encoded[i])) EXPECT_LE(line.size(), 76u) << line;
  }
}

}  // namespace
