// CSV read and written: the header, the separator's detection, quotes,
// trimming, strictness and their errors; random tables against python3's
// csv module; XML texts as nested lists.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/library/function_library.h"
#include "engine/values/model/zen_list.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/engine/funcs/text_stage.h"

namespace {

// `rows` = csv_decode(...) in the setup; "rows" is the list shown.
constexpr FunctionCase kCases[] = {
    // The first line names the fields; rows count from 0 over every line.
    {"", "csv_decode(\"a,b\\n1,2\\n3,4\")", "list (1 => (list)(a => (string)1, b => (string)2), 2 => (list)(a => (string)3, b => (string)4))"},
    {"", "csv_decode(\"a,b\\n1,2\\n3,4\", [no_header => true])",
     "list (0 => (list)((string)a, (string)b), 1 => (list)((string)1, (string)2), 2 => (list)((string)3, (string)4))"},
    {"", "decode_csv(\"a,b\\r\\n1,2\\r\\n\")", "list (1 => (list)(a => (string)1, b => (string)2))"},
    {"", "csv_decode((binary)\"a\\n1\")", "list (1 => (list)(a => (string)1))"},
    {"", "decode_csv(\"\")", "list ()"},
    // The separator: the first candidate the line uses decides.
    {"", "csv_decode(\"a;b\\n1,5;2\")", "list (1 => (list)(a => (string)1,5, b => (string)2))"},
    {"", "csv_decode(\"a\\tb\\n1\\t2\")", "list (1 => (list)(a => (string)1, b => (string)2))"},
    {"", "csv_decode(\"a|b\\n1|2,3\", \"|\")", "list (1 => (list)(a => (string)1, b => (string)2,3))"},
    {"", "csv_decode(\"a|b\\n1|2\", [separator => \"|\"])", "list (1 => (list)(a => (string)1, b => (string)2))"},
    // Quotes: separators, line breaks and doubled quotes inside; text after
    // the closing quote is a field of its own.
    {"", "csv_decode(\"h1,h2\\n\\\"x,\\ny\\\"\\\"z\\\",'q''r'\", [no_header => true])[1]",
     "list ((string)x,\ny\"z, (string)q'r) @#1"},
    {"", "csv_decode(\"\\\"ab\\\"cd,e\", [no_header => true])[0]", "list ((string)ab, (string)cd, (string)e) @#0"},
    // Empty lines are skipped but counted; a CR alone is a row of one empty
    // field, left out with skip_empty_lines.
    {"", "csv_decode(\"a\\n1\\n\\n2\")", "list (1 => (list)(a => (string)1), 3 => (list)(a => (string)2))"},
    {"", "csv_decode(\"a\\n1\\n\\r\\n2\")", "list (1 => (list)(a => (string)1), 2 => (list)(a => (string)), 3 => (list)(a => (string)2))"},
    {"", "csv_decode(\"a\\n1\\n\\r\\n2\", [skip_empty_lines => true])", "list (1 => (list)(a => (string)1), 3 => (list)(a => (string)2))"},
    // Missing fields are filled, surplus ones unnamed; strict refuses both.
    {"", "csv_decode(\"a,b,c\\n1\\n1,2,3,4\")",
     "list (1 => (list)(a => (string)1, b => (string), c => (string)), 2 => (list)(a => (string)1, b => (string)2, c => (string)3, (string)4))"},
    {"", "csv_decode(\"a,b\\n1,2\\n1\", true)", "!S019 row=3; field=1; cols=2"},
    {"", "csv_decode(\"a,b\\n1,2\\n\\n1,2\", [strict => true])", "!S019 row=3; field=0; cols=2"},
    {"", "length(csv_decode(\"a,b\\n1,2\\n\\n1,2\", [strict => true, skip_empty_lines => true]))", "number/0 2"},
    {"", "csv_decode(\"a,b\\n1,\\\"open\\n\")", "!S018 row=2; field=1; cols=2"},
    // Trimming: data fields with trim_data, header fields with trim_names;
    // blanks inside quotes stay.
    {"", "csv_decode(\" a , b \\n 1 ,\\\" 2 \\\"\", [trim_data => true])",
     "list (1 => (list)( a  => (string)1,  b  => (string) 2 ))"},
    {"", "csv_decode(\" a , b \\n 1 , 2 \", [trim_names => true])", "list (1 => (list)(a => (string) 1 , b => (string) 2 ))"},
    // A separator at the very end still closes its row.
    {"", "csv_decode(\"a,b\\n1,\")", "list (1 => (list)(a => (string)1, b => (string)))"},
    // Options checked by name and type.
    {"", "csv_decode(\"a\", [nosuch => 1])", "!S048 paramname=nosuch; func=csv_decode; argname=options"},
    {"", "csv_decode(\"a\", [strict => \"yes\"])", "!S049 paramname=strict; paramtype=string"},
    // Encoding: quoting by the characters and the separator's.
    {"", "csv_encode([\"a b\", \"it's\", \"x\\\"y\", \"plain\", \"p|q\", \"\"], \"|\")",
     "string \"a b\"|\"it's\"|\"x\"\"y\"|plain|\"p|q\"|"},
    {"", "csv_encode([[1, 2], [\"a,b\", 3]])", "string 1,2\r\n\"a,b\",3\r\n"},
    {"", "csv_encode([[x => 1, y => 2], [3, 4]], true)", "string x,y\r\n1,2\r\n3,4\r\n"},
    {"", "csv_encode([1, 2, n => 3], true, \";\")", "string UNNAMED1;UNNAMED2;n\r\n1;2;3"},
    {"", "csv_encode([[1], \"solo\", [2]])", "string 1\r\nsolo\r\n2\r\n"},
    {"", "csv_encode(\"a;b\")", "string \"a;b\""},
    {"", "csv_encode(5, \";\")", "string 5"},
    {"", "csv_encode([])", "string "},
};

TEST(CsvFunctions, Cases) { RunCases(FunctionFamilies(), kCases); }

constexpr FunctionCase kXmlCases[] = {
    {"", "length(xml2list(\"<root a='1'><item id='7'>text</item><item id='x'/></root>\"))", "number/0 1"},
    {"l = xml2list(\"<root a='1'><item id='7'>text</item><item id='x'/></root>\");", "l[0]._type", "string root @l.#0._type"},
    {"l = xml2list(\"<root a='1'><item id='7'>text</item><item id='x'/></root>\");", "l[0].a", "string 1 @l.#0.a"},
    {"l = xml2list(\"<root><item id='7'>text</item></root>\");", "join(keys(l[0]._subs), \",\")", "string #7"},
    {"l = xml2list(\"<root><item id='7'>text</item></root>\");", "l[0]._subs[0]._body", "string text @l.#0._subs.#0._body"},
    {"", "length(xml2list(\"\"))", "number/0 0"},
};

TEST(CsvFunctions, XmlLists) { RunCases(FunctionFamilies(), kXmlCases); }

using CsvFunctionsText = TextStage;

// The XML parser's errors pass through unchanged, raised past the
// expression as the page's own errors are: a repeated id among siblings, a
// malformed text, nesting past the parser's limit.
TEST_F(CsvFunctionsText, XmlErrorsPassThrough) {
  std::string deep;
  for (int i = 0; i < 257; ++i) deep += "<e>";
  for (int i = 0; i < 257; ++i) deep += "</e>";
  Set("deep", deep);
  const struct {
    const char* expression;
    const char* code;
  } kFailures[] = {
      {"xml2list(\"<r><i id='a'/><i id='a'/></r>\")", "S007"},
      {"xml2list(\"<r><open></r>\")", "H004"},
      {"xml2list(deep)", "W013"},
  };
  for (const auto& failure : kFailures) {
    try {
      const stage::Outcome outcome = Eval(failure.expression);
      ADD_FAILURE() << failure.expression << " raised nothing";
    } catch (GFatalExc* raised) {
      EXPECT_EQ(raised->GetError()->GetCode().str(), failure.code) << failure.expression;
      delete raised;
    }
  }
}

// A separator longer than the 255 characters its buffer holds is cut: the
// candidates past the 255th are not used.
TEST_F(CsvFunctionsText, LongSeparatorIsCut) {
  Set("separator", std::string(255, '#') + std::string(45, '|'));
  stage::CheckOutcome(Eval("csv_decode(\"a|b\\n1|2\", separator)"), "list (1 => (list)(a|b => (string)1|2))");
  stage::CheckOutcome(Eval("csv_decode(\"a#b\\n1#2\", separator)"), "list (1 => (list)(a => (string)1, b => (string)2))");
}


// python3's csv as the oracle. "read SEP FILE": the rows csv.reader reads
// from FILE, as repr of a list of lists. "write SEP SEED N": N random rows
// written by csv.writer, then after a line of 40 '=' their repr.
constexpr char kOracleScript[] = R"(import csv, io, random, sys
sep = sys.argv[2]
if sys.argv[1] == 'read':
    print(repr(list(csv.reader(io.StringIO(open(sys.argv[3], 'rb').read().decode('latin-1'), newline=''), delimiter=sep))))
else:
    r = random.Random(int(sys.argv[3]))
    pieces = ['a', 'b c', ' ', '\t', '"', "'", ',', ';', '\r\n', '\n', 'x"y', '', '12']
    rows = [[''.join(r.choice(pieces) for _ in range(r.randint(1, 4))) for _ in range(4)] for _ in range(int(sys.argv[4]))]
    out = io.StringIO()
    csv.writer(out, delimiter=sep, quoting=csv.QUOTE_ALL).writerows(rows)
    sys.stdout.write(out.getvalue() + '=' * 40 + repr(rows))
)";

std::string Oracle(const std::string& dir, const std::string& arguments) {
  return RunPython(dir, "csv_oracle.py", kOracleScript, arguments);
}

// The rows of a list of lists as Python writes their repr (ASCII texts).
std::string PythonRepr(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    out += r ? ", [" : "[";
    for (size_t f = 0; f < rows[r].size(); ++f) {
      if (f) out += ", ";
      const std::string& text = rows[r][f];
      const bool double_quoted = text.find('\'') != std::string::npos && text.find('"') == std::string::npos;
      out += double_quoted ? '"' : '\'';
      for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\'' && !double_quoted) out += "\\'";
        else out += c;
      }
      out += double_quoted ? '"' : '\'';
    }
    out += "]";
  }
  return out + "]";
}

// Random tables with separators, quotes, blanks, tabs and line breaks inside
// fields: what csv_encode writes, python's csv.reader reads back exactly.
TEST_F(CsvFunctionsText, PythonReadsWhatCsvEncodeWrites) {
  std::mt19937 random(77);
  const char* pieces[] = {"a", "b c", " ", "\t", "\"", "'", ",", ";", "\r\n", "\n", "x\"y", "", "12", "|"};
  for (const char* separator : {",", ";", "|"}) {
    std::vector<std::vector<std::string>> rows(30, std::vector<std::string>(4));
    std::string table = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
      table += r ? ", [" : "[";
      for (size_t f = 0; f < 4; ++f) {
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) rows[r][f] += pieces[random() % std::size(pieces)];
        Set(("f" + std::to_string(r) + "_" + std::to_string(f)).c_str(), rows[r][f]);
        table += (f ? ", f" : "f") + std::to_string(r) + "_" + std::to_string(f);
      }
      table += "]";
    }
    table += "]";
    const stage::Outcome outcome = Eval("csv_encode(" + table + ", \"" + separator + "\")");
    ASSERT_EQ(outcome.error, nullptr);
    const std::string file = dir_ + "/encoded.csv";
    std::ofstream(file, std::ios::binary) << outcome.result->GetString();
    EXPECT_EQ(Oracle(dir_, std::string("read '") + separator + "' " + file), PythonRepr(rows) + "\n") << separator;
  }
}

// What python's csv.writer writes decodes with no_header to the same fields.
TEST_F(CsvFunctionsText, CsvDecodeReadsWhatPythonWrites) {
  for (const char* separator : {",", ";", "\t"}) {
    const std::string out = Oracle(dir_, std::string("write '") + separator + "' 77 30");
    const size_t marker = out.find(std::string(40, '='));
    ASSERT_NE(marker, std::string::npos) << out;
    Set("data", out.substr(0, marker));
    const stage::Outcome outcome =
        Eval(std::string("csv_decode(data, [no_header => true, separator => \"") + (*separator == '\t' ? "\\t" : separator) + "\"])");
    ASSERT_EQ(outcome.error, nullptr) << outcome.error->GetDebugInfo().str();
    std::vector<std::vector<std::string>> rows;
    const ZenList& list = *outcome.result->GetList();
    for (int r = 0; r < list.GetCount(); ++r) {
      rows.emplace_back();
      const ZenList& fields = *list.GetItem(r)->GetList();
      for (int f = 0; f < fields.GetCount(); ++f) rows.back().push_back(fields.GetItem(f)->GetString());
    }
    EXPECT_EQ(PythonRepr(rows), out.substr(marker + 40)) << separator;
  }
}

}  // namespace
