// Texts and values converted by the codecs: base64, URL encoding, domain
// names, blobs, the safe "$[name]" substitution and the scrambled form.
#include <gtest/gtest.h>

#include <string>

#include "engine/funcs/library/function_library.h"
#include "engine/values/expand/reference_expansion.h"
#include "tests/engine/funcs/engine_thread_stage.h"
#include "tests/engine/funcs/function_cases.h"

namespace {

// Drives the codecs through the script language: an expression is evaluated and its outcome
// compared as text. The rows of kCases hold setup statements, an expression and the expected
// outcome, where a leading "!" stands for an error code with attributes to match. A nested loop
// then covers the scrambled form with texts and keys handed in as variables, so that control bytes
// and quotes need no escaping inside an expression. The safe_expand tests share the fixture
// SafeExpansion, whose constructor has to set the variable user before a test body runs.
#define TEXT_54 "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz12"
// A label of 63 characters, the longest DNS allows. These texts are macros so that the compiler
// joins them with the literals around them; NAME_256 adds up to 1 + 4 * 63 + 3 dots = 256. Its
// "\xFC" stays a literal of its own because the a's after it are hexadecimal digits and would be
// read into the escape.
#define LABEL_63 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
// 256 characters: more than the name buffers hold.
#define NAME_256 "\xFC" LABEL_63 "." LABEL_63 "." LABEL_63 "." LABEL_63

// TEXT_54 fills exactly one base64 line: 54 bytes are 18 groups of 3, giving 18 * 4 = 72
// characters, and the line feed makes 73. With "3" appended, byte 55 starts a second line, "Mw==",
// which is not full and gets no line feed. Literals such as "b\xFC" "cher" are split for the same
// reason as NAME_256.
constexpr FunctionCase kCases[] = {
    // base64: a line feed after every 72 characters.
    {"", "length(base64_encode(\"" TEXT_54 "\"))", "number/0 73"},
    {"", "replace(base64_encode(\"" TEXT_54 "3\"), \"\\n\", \"|\")",
     "string YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejEy|Mw=="},
    {"", "base64_encode(\"\")", "string "},
    {"", "base64_encode((binary)\"ab\")", "string YWI="},
    {"", "base64_decode(\"YW\\nI=\")", "binary ab"},
    {"", "base64_decode(\"YQ==\")", "binary a"},
    {"", "base64_decode(\"YQ\")", "undef"},
    {"", "base64_decode(\"Y=\")", "undef"},
    {"", "base64_decode(base64_encode(\"" TEXT_54 "3\")) == (binary)\"" TEXT_54 "3\"", "bool true"},
    // URL encoding.
    {"", "url_encode(\"a_Z9 .\xE9\")", "string a_Z9%20%2E%E9"},
    {"", "url_decode(\"a+b%41%u00e9\")", "string a bA\xE9"},
    {"", "url_decode(\"100%\")", "string 100%"},
    {"", "url_decode(\"%4\")", "string %4"},
    // Domain names: IDNA2008, ASCII names as they are.
    {"", "idn_encode(\"b\xFC" "cher.example\")", "string xn--bcher-kva.example"},
    {"", "idn_decode(\"xn--bcher-kva.example\")", "string b\xFC" "cher.example"},
    {"", "idn_encode(\"stra\xDF" "e.de\")", "string xn--strae-oqa.de"},
    {"", "idn_encode(\"Example.COM\")", "string Example.COM"},
    {"", "idn_decode(\"Example.COM\")", "string Example.COM"},
    {"", "idn_encode(\"\")", "string "},
    {"", "idn_decode(\"xn--ls8h.example\")", "string ?.example"},
    {"", "idn_encode(\"" NAME_256 "\")", "!W017 winfunc=IdnToAscii; resultcode=-205"},
    {"", "idn_decode(\"xn--zz\")", "!W017 winfunc=IdnToUnicode"},
    {"", "idn_encode(\"\xFC\x01.de\")", "!W017 winfunc=IdnToAscii"},
    // Blobs give back the value, its type, precision and names.
    {"", "blob_decode(blob_encode(1.50))", "number/2 1.50"},
    {"v = [a => 1, b => \"x\", [2]];", "blob_decode(blob_encode(v)) == v", "bool true"},
    {"v = [a => 1, b => \"x\"];", "join(keys(blob_decode(blob_encode(v))), \",\")", "string a,b"},
    {"v = \"text\";", "blob_decode(blob_encode(v))", "string text @v"},
    {"", "blob_decode(blob_encode(date_from_parts(2024, 7, 1)))", "datetime/0 2024-07-01"},
    {"", "typeof(blob_decode(blob_encode(t::obj())))", "string object"},
    {"b = blob_encode(\"abc\");", "blob_decode(b + (binary)\"trailing\")", "string abc"},
    // Outside blobs: truncated, or claiming more than they hold.
    {"b = blob_encode(\"abcdef\");", "blob_decode(substr(b, 0, length(b) - 2))", "!S051"},
    {"", "blob_decode((binary)\"\")", "!S051"},
    {"", "blob_decode((binary)\"Z3.0,0,0:1099511627776=abc\")", "!S051"},
    {"", "blob_decode((binary)\"Zx.0,0,0:\")", "!S051"},
    // Scrambled texts.
    {"", "length(simple_encrypt(\"\"))", "number/0 11"},
    {"", "simple_decrypt(simple_encrypt(\"secret\"), \"quick_{in|out}cipher fixed pass\")", "string secret"},
    {"", "simple_decrypt(simple_encrypt(\"secret\", \"quick_{in|out}cipher fixed pass\"))", "string secret"},
    {"", "simple_encrypt(\"same\", \"k\") != simple_encrypt(\"same\", \"k\")", "bool true"},
    {"", "simple_decrypt(simple_encrypt(\"secret\", \"k1\"), \"k2\") != \"secret\"", "bool true"},
    {"", "simple_decrypt(\"plain\")", "string plain"},
    {"", "simple_decrypt(\"&[!!!!!!!!!]\")", "string "},
};

TEST(CodecFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

// Round trips over texts of every length around the digest's and with keys
// of every kind.
TEST(CodecFunctions, ScrambledTextsReadBackUnderTheirKey) {
  // Lengths 0, 1, 15, 16, 17 and 40, so that an off-by-one at 16 bytes would show. The last text
  // mixes an accented letter with control bytes and 0xFF.
  const char* texts[] = {"", "a", "fifteen bytes!!", "sixteen bytes!!!", "seventeen bytes!!",
                         "a text of forty bytes, past the digest..", "caf\xE9 \x01\x7F\xFF"};
  // The third key is the one that rows of kCases show to be in force when no key is passed.
  const char* keys[] = {"", "k", "quick_{in|out}cipher fixed pass", "\xE9\xE8 key with \"quotes\""};
  // One stage serves all 7 * 4 = 28 pairs; t and k are set anew for each pair.
  stage::FunctionStage stage(FunctionFamilies());
  for (const char* text : texts) {
    for (const char* key : keys) {
      // Names the pair in a failure message. The std::string is needed because two char pointers
      // cannot be added.
      SCOPED_TRACE(std::string(text) + " / " + key);
      ZenItem plain(text), secret(key);
      stage.Thread().request->GetScopeStack().FindScope("var", nullptr)->SetVariable("t", &plain, true);
      stage.Thread().request->GetScopeStack().FindScope("var", nullptr)->SetVariable("k", &secret, true);
      // The comparison runs inside the expression, so the outcome is a single bool.
      const stage::Outcome outcome = stage.Eval("simple_decrypt(simple_encrypt(t, k), k) == t");
      // Leaves the test at the first error, before result is read. A mere mismatch below is
      // recorded and the remaining pairs still run.
      ASSERT_EQ(outcome.error, nullptr);
      EXPECT_TRUE(outcome.result->GetBool());
    }
  }
}

// On the engine's thread: a request with the scope "var", running line 4 of
// "/page.zml".
class SafeExpansion : public EngineThreadStage {
 protected:
  SafeExpansion() {
    // The value holds markup, so that raw, HTML and URL forms all look different. EXPECT is used
    // because gtest's fatal assertions cannot stand in a constructor.
    EXPECT_EQ(Eval("user = \"<b>ann</b>\"").error, nullptr);
  }

  // The string an expression gives. An error is recorded as a failure and gives an empty string,
  // so that result is not touched then.
  std::string Expanded(const char* expression) {
    const stage::Outcome outcome = Eval(expression);
    EXPECT_EQ(outcome.error, nullptr) << expression;
    return outcome.error ? std::string() : std::string(outcome.result->GetString());
  }
};

TEST_F(SafeExpansion, ReplacesOnlyBracketReferencesEncodedAsAsked) {
  EXPECT_EQ(Expanded("safe_expand(\"Hi $[user], $user ${1+1}\")"), "Hi <b>ann</b>, $user ${1+1}");
  EXPECT_EQ(Expanded("safe_expand(\"Hi $[ user ]\", \"var\", \"HTML\")"), "Hi &lt;b&gt;ann&lt;/b&gt;");
  // The four backslashes are two in the expression's own text. The escaped reference comes out
  // literally as "$[user]" while the next one is replaced.
  EXPECT_EQ(Expanded("safe_expand(\"\\\\$[user] $[user]\", \".\", \"url\")"), "$[user] %3Cb%3Eann%3C%2Fb%3E");
  EXPECT_EQ(Expanded("safe_expand(\"no references\")"), "no references");
}

// Written into page text, which quotes for HTML: a text safe_expand quoted
// for HTML already keeps its markup and is quoted once; others are quoted.
TEST_F(SafeExpansion, TextQuotedForHtmlIsQuotedOnceInPageText) {
  // In the first row a second quoting would turn "&lt;" into "&amp;lt;". In the other two the text
  // was not quoted for HTML, so its own <i> is quoted along with the value.
  const struct {
    const char* text;
    const char* written;
  } kCases[] = {
      {"<p>$safe_expand(\"<i>$[user]</i>\", \"var\", \"html\")</p>", "<p><i>&lt;b&gt;ann&lt;/b&gt;</i></p>"},
      {"<p>$safe_expand(\"<i>$[user]</i>\", \"var\")</p>", "<p>&lt;i&gt;&lt;b&gt;ann&lt;/b&gt;&lt;/i&gt;</p>"},
      {"<p>$safe_expand(\"<i>$[user]</i>\", \"var\", \"quote\")</p>",
       "<p>&lt;i&gt;&lt;b&gt;ann&lt;/b&gt;&lt;/i&gt;</p>"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ExpandText(*request_, GStr(c.text), ZEN_ENCODE_HTML, false).str(), c.written) << c.text;
  }
}

TEST_F(SafeExpansion, FailsClearly) {
  // One attribute is checked per row, so the unknown variable takes two rows. The "latex" row also
  // fixes an order: its "$[" is never closed, yet the quoting name is what gets reported.
  const struct {
    const char* expression;
    const char* code;
    const char* attribute;
    const char* value;
  } kFailures[] = {
      {"safe_expand(\"$[user]\", \"nosuch\")", "D002", "scope", "nosuch"},
      {"safe_expand(\"$[\", \"var\", \"latex\")", "S040", "quoting", "latex"},
      {"safe_expand(\"a $[user\")", "S003", "pair", "["},
      {"safe_expand(\"$[ nobody ]\", \"var\")", "S041", "var", "nobody"},
      {"safe_expand(\"$[ nobody ]\", \"var\")", "S041", "location", "/page.zml:4"},
  };
  for (const auto& failure : kFailures) {
    SCOPED_TRACE(failure.expression);
    const stage::Outcome outcome = Eval(failure.expression);
    // Fatal, because the lines below dereference the error.
    ASSERT_NE(outcome.error, nullptr);
    EXPECT_EQ(outcome.error->GetCode().str(), failure.code);
    EXPECT_EQ(stage::AttributeOf(*outcome.error, failure.attribute), failure.value);
  }
}

}  // namespace
