// JSON written and read: the mapping of each value type, the escapes, the
// indented form, every parse error's text, the nesting limit, and round trips
// through python3's json module on seeded random values.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/engine/funcs/text_stage.h"

namespace {

constexpr FunctionCase kCases[] = {
    // Encoding: arrays, objects (an unnamed element under ""), scalars.
    {"", "json_encode([1, \"a\", true, false, undef])", "string [1,\"a\",true,false,null]"},
    {"", "json_encode([a => 1, 2])", "string {\"a\":1,\"\":2}"},
    {"", "json_encode([])", "string []"},
    {"", "json_encode([], true)", "string [\n]"},
    {"", "json_encode({})", "string {}"},
    {"", "json_encode({k => 1, j => [x => 2]})", "string {\"k\":1,\"j\":{\"x\":2}}"},
    {"", "json_encode(2.50)", "string 2.50"},
    {"", "json_encode(date_from_parts(2024, 7, 1))", "string \"2024-07-01\""},
    {"", "json_encode(\"a/b\\t\" + chr(1) + \"\\\"\\\\\\r\\n\" + chr(8) + chr(12))",
     "string \"a\\/b\\t\\u0001\\\"\\\\\\r\\n\\b\\f\""},
    {"", "json_encode(\"caf\xE9 \x80\x81\")", "string \"caf\xC3\xA9 \xE2\x82\xAC\xC2\x81\""},
    {"v = \"x\";", "json_encode(v)", "string \"x\""},
    // Indented: two blanks a level; a hash entry's value after its own
    // indentation.
    {"", "json_encode([a => 1, b => [1, 2]], true)", "string {\n  \"a\" : 1,\n  \"b\" : [\n    1,\n    2\n  ]\n}"},
    {"", "json_encode({k => 1, j => 2}, true)", "string {\n  \"k\" :   1,\n  \"j\" :   2\n}"},
    {"", "json_encode([[]], true)", "string [\n  [\n  ]\n]"},
    {"", "json_encode([1], false)", "string [1]"},
    // What JSON cannot hold.
    {"", "json_encode([1, (binary)\"b\"])", "!S055 type=binary; func=json_encode"},
    {"", "json_encode(t::obj())", "!S055 type=object"},
    // Decoding: numbers keep the decimals the text writes.
    {"", "json_decode(\" [ 1 , 2.50 , \\\"x\\\" ] \")", "list ((number)1, (number)2.50, (string)x)"},
    {"", "json_decode(\"1.5e3\")", "number/3 1500.000"},
    {"", "json_decode(\"-0.25E-1\")", "number/5 -0.02500"},
    {"", "json_decode(\"1e-400\")", "number/0 0"},
    {"", "json_decode(\"-0.25E-99999999999999999999\")", "number/16 0.0000000000000000"},  // an exponent past any long
    {"", "json_decode(\"9007199254740993\") == 9007199254740992", "bool true"},
    {"", "length(json_decode(\"[1, 2.50, \\\"x\\\"]\"))", "number/0 3"},
    {"", "json_decode(\"{\\\"a\\\":1,\\\"a\\\":2}\")", "list (a => (number)1, a => (number)2)"},
    {"", "length(json_decode(\"{\\\"a\\\":1,\\\"a\\\":2}\"))", "number/0 2"},
    {"", "typeof(json_decode(\"{\\\"a\\\":1,\\\"a\\\":2}\", true))", "string hash"},
    {"h = json_decode(\"{\\\"a\\\":1,\\\"a\\\":2}\", true);", "h.a", "number/0 2 @h.a"},
    {"", "typeof(json_decode(\"{}\", true))", "string hash"},
    {"", "length(json_decode(\"[[], {}]\"))", "number/0 2"},
    {"", "json_decode(\"[NULL, True, FALSE]\")", "list ((undef), (bool)true, (bool)false)"},
    {"", "json_decode(\"nullx\")", "!S045 description=Trailing garbage found"},
    {"", "json_decode(\"{'K' : 1}\")", "list (k => (number)1)"},
    // Strings: UTF-8 to 1252, escapes on UTF-16.
    {"", "json_decode(\"\\\"caf\\\\u00e9 \\\\u20AC\\\"\")", "string caf\xE9 \x80"},
    {"", "json_decode(\"\\\"caf\xC3\xA9\\\"\")", "string caf\xE9"},
    {"", "json_decode(\"\\\"a\\\\qb\\\\/\\\\\\\"\\\\t\\\"\")", "string ab/\"\t"},
    {"", "json_decode(\"\\\"\\\\ud83d\\\\ude00!\\\"\")", "string ?!"},
    {"", "json_decode(\"\\\"a\\\\u0000b\\\"\")", "string a"},
    {"", "json_decode(\"\\\"\\\\u41\\\"\")", "string A"},
    // Errors, each with its own text.
    {"", "json_decode(\"\")", "!S045 description=Unparseable number; func=json_decode"},
    {"", "json_decode(\"[1,\")", "!S045 description=Unparseable number"},
    {"", "json_decode(\"+1\")", "!S045 description=Unparseable value"},
    {"", "json_decode(\"[1,]\")", "!S045 description=Unparseable value"},
    {"", "json_decode(\"{a:1}\")", "!S045 description=Unterminated string"},
    {"", "json_decode(\"{\\\"a\\\":1,}\")", "!S045 description=Unterminated string"},
    {"", "json_decode(\"\\\"open\")", "!S045 description=Unterminated string"},
    {"", "json_decode(\"1 2\")", "!S045 description=Trailing garbage found"},
    {"", "json_decode(\"[1 2]\")", "!S045 description=Array item separator missing"},
    {"", "json_decode(\"[1\")", "!S045 description=Array item separator missing"},
    {"", "json_decode(\"{\\\"a\\\" 1}\")", "!S045 description=Object name separator (colon) missing"},
    {"", "json_decode(\"{\\\"a\\\":1 \\\"b\\\":2}\")", "!S045 description=Object item separator missing"},
    // Numbers outside the JSON grammar.
    {"", "json_decode(\"-inf\")", "!S045 description=Unparseable number"},
    {"", "json_decode(\"-nan\")", "!S045 description=Unparseable number"},
    {"", "json_decode(\"0x1F\")", "!S045 description=Unparseable number"},
    {"", "json_decode(\"012\")", "!S045 description=Unparseable number"},
    {"", "json_decode(\"[1.]\")", "!S045 description=Unparseable number"},
    {"", "json_decode(\"1e999\")", "!S045 description=Unparseable number"},
    {"", "json_decode(\"nan\")", "!S045 description=Unparseable value"},
};

TEST(JsonFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

using JsonFunctionsText = TextStage;

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Arrays inside each other with nothing in the innermost: Nested(2) is "[[]]". The count must not
// be negative, as it becomes a string length.
std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The serial form's nesting limit in both directions; the depth of request
// input never reaches the stack.
TEST_F(JsonFunctionsText, NestingStopsAtTheLimit) {
  // 512 levels are the most that pass. The result can be compared with the source text itself
  // because the compact form writes no blanks.
  Set("deepest", Nested(512));
  stage::CheckOutcome(Eval("json_encode(json_decode(deepest)) == deepest"), "bool true");
  // One level too many, then two texts that are never closed. Those would also fail at their end,
  // so getting the nesting error instead shows that the descent stops at the limit and not after
  // 100000 levels.
  for (const std::string& text : {Nested(513), std::string(100000, '['), Repeated("{\"a\":", 100000)}) {
    Set("text", text);
    stage::CheckOutcome(Eval("json_decode(text)"), "!S045 description=Nesting too deep");
    // The same limit has to hold when objects are read as hashes.
    stage::CheckOutcome(Eval("json_decode(text, true)"), "!S045 description=Nesting too deep");
  }
  // Decoding the argument is still within the limit; the list around it makes the 513th level, so
  // here it is the encoder that refuses, with a code of its own.
  stage::CheckOutcome(Eval("json_encode([json_decode(deepest)])"), "!W013 limit=512");
}


// Splits at newlines without adding an empty line for a final one: "a\n" gives one line, "a\n\nb"
// gives three with an empty one in the middle, and an empty text gives none. The counts checked
// below rely on this, as the script ends each document with a newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// python3 as the oracle. "documents SEED N": N random documents, one a line,
// as json.dumps writes them (strings of 1252's characters, its five undefined
// bytes as the C1 controls Windows maps them to). "compare SEED N FILE": the
// same documents against those FILE holds, one a line, as json.loads reads
// them. "rewrite FILE": each line of FILE read and written again.
constexpr char kOracleScript[] = R"(import json, random, sys
def text(r):
    return ''.join(bytes([b]).decode('cp1252') if b not in (0x81, 0x8d, 0x8f, 0x90, 0x9d) else chr(b)
                   for b in (r.randint(1, 255) for _ in range(r.randint(0, 12))))
def number(r):
    if r.random() < 0.5:
        return r.randint(-2**53, 2**53)
    return round(r.choice([1, -1]) * r.uniform(0.001, 1e6), r.randint(1, 6))
def value(r, depth):
    kind = r.randint(0, 3 if depth > 3 else 5)
    if kind == 0: return number(r)
    if kind == 1: return text(r)
    if kind == 2: return r.choice([True, False, None])
    if kind == 3: return number(r) if r.random() < 0.5 else text(r)
    if kind == 4: return [value(r, depth + 1) for _ in range(r.randint(0, 4))]
    return {text(r): value(r, depth + 1) for _ in range(r.randint(0, 4))}
def documents(seed, n):
    r = random.Random(seed)
    return [value(r, 0) for _ in range(n)]
if sys.argv[1] == 'documents':
    for d in documents(int(sys.argv[2]), int(sys.argv[3])): print(json.dumps(d))
elif sys.argv[1] == 'compare':
    lines = open(sys.argv[4], 'rb').read().decode('utf-8').split('\n')
    for i, d in enumerate(documents(int(sys.argv[2]), int(sys.argv[3]))):
        if json.loads(lines[i]) != d: print('document', i, json.dumps(d), 'came back as', lines[i])
else:
    for line in open(sys.argv[2], 'rb').read().decode('utf-8').split('\n')[:-1]: print(json.dumps(json.loads(line)))
)";

// Runs the script above with the given arguments in the test's directory and gives back what it
// printed, which for "compare" is nothing when all documents match.
std::string Oracle(const std::string& dir, const std::string& arguments) {
  return RunPython(dir, "json_oracle.py", kOracleScript, arguments);
}

// Documents that python3's json.dumps wrote come back equal through
// json_decode and json_encode, in both modes of reading objects.
TEST_F(JsonFunctionsText, PythonDocumentsSurviveARoundTrip) {
  // Seed and count must be the same here and in the "compare" call below: the script keeps nothing
  // between runs and makes the documents anew from them.
  const std::string documents = Oracle(dir_, "documents 20261214 200");
  const std::vector<std::string> lines = Lines(documents);
  // Stops early, showing the start of the output, when python3 printed anything but one line per
  // document. A newline inside a string cannot split a document, since json.dumps escapes it.
  ASSERT_EQ(lines.size(), 200u) << documents.substr(0, 400);
    // Binary, so that no platform turns "\n" into two characters; the script splits the file at
    // "\n" alone.
    std::ofstream written(dir_ + "/json_written.txt", std::ios::binary);
  for (const std::string& line : lines) {
    Set("doc", line);
    // Reading objects as hashes may change the order of their names; that does no harm, as python
    // compares dicts without regard to order.
    const stage::Outcome outcome = Eval("json_encode(json_decode(doc, true))");
    // The streamed message is evaluated only when the assertion fails, so the null error of a good
    // outcome is not dereferenced.
    ASSERT_EQ(outcome.error, nullptr) << line << ": " << outcome.error->GetDebugInfo().str();
    written << outcome.result->GetString() << '\n';
  }
  // Flushes the file before python3 opens it; otherwise the last lines could still sit in the
  // buffer.
  written.close();
  EXPECT_EQ(Oracle(dir_, "compare 20261214 200 " + dir_ + "/json_written.txt"), "");
}

// Values made here go out through json_encode, are read and written again
// by python3, and decode to values equal to them.
TEST_F(JsonFunctionsText, EngineValuesSurviveARoundTripThroughPython) {
  // The standard fixes the sequence of mt19937 but not the results of its distributions, so taking
  // remainders gives the same values with every library. The argument of pick must be above zero.
  std::mt19937 random(20261214);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Gives the source text of an expression, not a value: the same text is evaluated once to be
  // encoded and again to be compared with what came back. It is a std::function because the lambda
  // calls itself through the captured variable.
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    // Below depth 4 all seven picks are open, 5 and 6 both making a list; from depth 4 on only the
    // scalars 0 to 3 are left, so the recursion ends with at most four lists inside each other.
    switch (depth > 3 ? pick(4) : pick(7)) {
      // Stays under 2^53, up to which a double holds each whole number exactly; larger ones could
      // come back rounded.
      case 0: return std::to_string(static_cast<long long>(random() % 9007199254740992ULL)) ;
      case 1: return pick(2) ? "true" : "false";
      case 2: return "undef";
      case 3: {
        // Starting from an empty string makes a valid text even when no character follows, and the
        // parentheses keep the chain of additions one operand wherever it is put.
        std::string text = "(\"\"";
        for (int n = pick(12); n > 0; --n) text += " + chr(" + std::to_string(1 + pick(255)) + ")";
        return text + ")";
      }
      case 4: {
        // The number is put together as text, so its decimals are exactly those picked: whole -12
        // with two places and the digits 3 and 4 gives "-12.34". Zero places leave out the point
        // too.
        const double whole = pick(2000000) - 1000000;
        const int places = pick(7);
        std::string text = std::to_string(static_cast<long long>(whole));
        if (places) {
          text += '.';
          for (int i = 0; i < places; ++i) text += static_cast<char>('0' + pick(10));
        }
        return text;
      }
      default: {
        // Decided once for the whole list: either all elements are named, which encodes as an
        // object, or none, which encodes as an array. A mixture would write its unnamed elements
        // under the empty name. The index in each name keeps the names distinct.
        const bool named = pick(2);
        std::string list = "[";
        for (int i = 0, n = pick(5); i < n; ++i) {
          if (i) list += ", ";
          if (named) list += "k" + std::to_string(i) + " => ";
          list += value(depth + 1);
        }
        return list + "]";
      }
    }
  };
    std::vector<std::string> sources;
  {
    // The enclosing block closes this file before python3 reads it below.
    std::ofstream encoded(dir_ + "/json_encoded.txt", std::ios::binary);
    for (int i = 0; i < 200; ++i) {
      sources.push_back(value(0));
      const stage::Outcome outcome = Eval("json_encode(" + sources.back() + ")");
      ASSERT_EQ(outcome.error, nullptr) << sources.back();
      encoded << outcome.result->GetString() << '\n';
    }
  }
  const std::vector<std::string> lines = Lines(Oracle(dir_, "rewrite " + dir_ + "/json_encoded.txt"));
  // Line i belongs to source i, so a missing line would pair each later one with the wrong
  // expression.
  ASSERT_EQ(lines.size(), sources.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Passed as a variable, the line needs no quoting for the script's string syntax.
    Set("doc", lines[i]);
    SCOPED_TRACE(sources[i] + " / " + lines[i]);
    stage::CheckOutcome(Eval("json_decode(doc) == " + sources[i]), "bool true");
  }
}

}  // namespace
