// The engine's XML parser on texts and files: one table of inputs with the
// tree each gives, or the error each raises with its attributes; lines
// (the counter versus the node's line); the depth limit; a file that
// cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/objects/xml/xml_test_support.h"

namespace {

// Loads hand-written texts into fresh trees and compares either the root's rendering or the caught
// error's code and attributes. A table row holds one text with its expected outcome, and one loop
// runs the rows; the tests after it cover what a row cannot hold, such as a starting line, a null
// text, generated nesting and input from a file. Load works on a newly made tree, while the file
// tests call LoadFile on the root node and so set a root first. CatchRaised gives a pointer that
// is null when nothing was raised.
struct ParseCase {
  const char* name;
  const char* text;
  const char* tree;  // the rendering, or null when the text raises
  // Read only when `tree` is null, so rows that expect a tree leave it out.
  const char* code = nullptr;
  // Only the attributes listed here are compared; a row may name a few of those the error carries.
  // An empty value, as for "parent" in the CDATA row, expects the attribute to be empty.
  std::map<std::string, std::string> attributes = {};
};

// Two rows worked through: in "\n<a\n x='1'>\n<b/>\n</a>" one line feed precedes "<a" and three
// precede "<b", hence a@2 and b@4. The huge reference 4294967361 is 2^32 + 65, so a 32-bit wrap
// would turn it into 'A' instead of raising H020.
const ParseCase kCases[] = {
    {"empty element", "<a/>", "a@1"},
    {"end tag in another case", "<A></a>", "a@1"},
    {"leading white space dropped, trailing kept", "<a>  x  </a>", "a@1'x  '"},
    {"carriage returns never reach a text", "<a>\r\nx\r\ny</a>", "a@1'x\ny'"},
    {"texts around a child join", "<a>t1<b/>t2</a>", "a@1't1t2'{b@1}"},
    {"white space between children once a text began", "<a>t<b/> <c/> </a>", "a@1't  '{b@1 c@1}"},
    {"a decoded '&' is not decoded again", "<a>&amp;lt;</a>", "a@1'&lt;'"},
    {"numeric references", "<a>&#65;&#x41;&#X41;&#+66;</a>", "a@1'AAAB'"},
    {"the euro sign is byte 0x80", "<a>&#8364;</a>", "a@1'\x80'"},
    {"byte 0xFF is an ordinary character", "<a>\xFF</a>", "a@1'\xFF'"},
    {"a reference in an attribute", "<a x='&lt;&quot;&apos;&gt;'/>", "a@1[x=<\"'>]"},
    {"a bare name has an empty value", "<a b/>", "a@1[b=]"},
    {"names differing in case are one attribute", "<a X=\"1\" y='2' x=\"3\"/>", "a@1[x=3 y=2]"},
    {"a quoted value may hold '>' and the other quote", "<a x=\"1>'2\"/>", "a@1[x=1>'2]"},
    {"a closing quote beyond white space", "<a x=\"1 2\" y='3'/>", "a@1[x=1 2 y=3]"},
    {"attributes without white space between", "<a x='1'y='2'/>", "a@1[x=1 y=2]"},
    {"CDATA is taken unchanged", "<a><![CDATA[<b>&amp;\r\n</b>]]></a>", "a@1'<b>&amp;\n</b>'"},
    {"comments, instructions and a document type produce nothing",
     "<?xml version=\"1.0\"?><!-- <c> & ' --><!DOCTYPE a [<!ENTITY x \"<y>\"> ] ><a/>", "a@1"},
    {"\"<!-->\" opens a comment that a later \"-->\" ends",
     "<components><!--> <template id='x' src='/x.zml'/> --></components>", "components@1"},
    {"\"<!--->\" opens a comment too", "<!---><a/>--><b/>", "b@1"},
    {"\"<?>\" is a whole instruction", "<?><a/>", "a@1"},
    {"an unterminated comment outside every element ends the document", "<a/><!-- open", "a@1"},
    {"the root keeps the text between top-level elements", "<a/>x<b/>", "'x' a@1 b@1"},
    {"tag names are lower-cased in the code page", "<\xC4\xD6/>", "\xE4\xF6@1"},
    {"lines of tags", "\n<a\n x='1'>\n<b/>\n</a>", "a@2[x=1]{b@4}"},

    {"an unmatched end tag", "<r>\n<a>\n</b></r>", nullptr, "H004",
     {{"tag", "</b>"}, {"tagname", "b"}, {"line", "3"}, {"type", "a"}, {"begin", "2"}, {"parent_type", "r"},
      {"parent_begin", "1"}, {"file", "[a string]"}}},
    {"an end tag with attributes ends at the blank", "<a></a x>", "a@1"},
    {"an element left open", "<r>\n<a>", nullptr, "H006", {{"type", "a"}, {"parent", "r"}, {"line", "2"}}},
    {"an unterminated instruction", "<?xml version", nullptr, "H006", {{"type", "?xml"}}},
    {"an unterminated document type", "<!DOCTYPE a [ <!ENTITY x 'y'> ]", nullptr, "H006", {{"type", "!DOCTYPE"}}},
    {"an unterminated CDATA section", "<a><![CDATA[x", nullptr, "H006", {{"type", "![CDATA["}, {"parent", ""}}},
    {"an unterminated comment inside an element", "<a><!-- open", nullptr, "H006", {{"type", "a"}}},
    {"no closing quote", "<a x=\"1/>", nullptr, "H007", {{"arg", "x"}, {"tagname", "a"}}},
    {"a '<' inside quotes comes first", "<a x=\"<\"/>", nullptr, "H022", {{"char", "<"}, {"tagname", "a"}}},
    {"a '&' outside quotes", "<a &x/>", nullptr, "H022", {{"char", "&"}, {"tagname", "a"}}},
    {"a '<' in a tag without blank", "<ab<", nullptr, "H022", {{"char", "<"}, {"tagname", "ab<"}}},
    {"an unquoted value", "<a x=1/>", nullptr, "H023", {{"arg", "x"}, {"tagname", "a"}}},
    {"blanks around '='", "<a x = \"1\"/>", nullptr, "H023", {{"arg", ""}}},
    {"a reference without ';'", "<a>& x</a>", nullptr, "H019", {{"ent", " x</a>"}, {"tagname", "a"}}},
    {"an empty reference", "<a x='&;'/>", nullptr, "H019", {{"ent", "&;"}}},
    {"a reference above 255", "<a>&#256;</a>", nullptr, "H020", {{"ent", "#256"}}},
    {"a reference of 0", "<a>&#0;</a>", nullptr, "H020", {{"ent", "#0"}}},
    {"a letter after the digits", "<a>&#65a;</a>", nullptr, "H020", {{"ent", "#65a"}}},
    {"no hex digits", "<a>&#x;</a>", nullptr, "H020", {{"ent", "#x"}}},
    {"a negative reference", "<a>&#-65;</a>", nullptr, "H020", {{"ent", "#-65"}}},
    {"a huge reference does not wrap", "<a>&#4294967361;</a>", nullptr, "H020", {{"ent", "#4294967361"}}},
    {"named references are case-sensitive", "<a>&LT;</a>", nullptr, "H021", {{"ent", "LT"}}},
    {"a declared entity is never expanded",
     "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]><lolz>&lol2;</lolz>", nullptr, "H021",
     {{"ent", "lol2"}, {"tagname", "lolz"}}},
};

class XmlParserTest : public ErrorTestFixture {};

TEST_F(XmlParserTest, EachTextGivesItsTreeOrItsError) {
  for (const ParseCase& c : kCases) {
    // Adds the row's name to each failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    refptr<XMLInternalTree> tree = new XMLInternalTree();
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->Load(c.text); });
    // A non-null rendering marks a row that must parse; the `continue` at its end keeps the row
    // from reaching the error checks, where its `code` is null.
    if (c.tree) {
      // The message is evaluated only when the assertion fails, and then `raised` is not null. A
      // failed ASSERT also leaves the whole test, so later rows do not run.
      ASSERT_EQ(raised, nullptr) << raised->GetText().c_str();
      EXPECT_EQ(RenderRoot(*tree->GetRoot()), c.tree);
      EXPECT_NO_THROW(tree->GetRoot()->CheckSanityRecursive());
      continue;
    }
    // Must come before the checks below, which dereference `raised`.
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(RaisedCode(*raised), c.code);
    EXPECT_NE(dynamic_cast<GHttpExc*>(raised.get()), nullptr) << "a page answers with the error's status";
    for (const auto& [name, text] : c.attributes) EXPECT_EQ(RaisedAttr(*raised, name.c_str()), text) << name;
  }
}

// Errors in a text and in attribute values give the line at which the
// element's content began; errors in a tag the line counter.
TEST_F(XmlParserTest, ErrorLinesAreTheCounterOrTheNodesLine) {
  struct LineCase {
    const char* text;
    const char* line;
  };
  const LineCase cases[] = {
      {"<a>\n\n&bad;</a>", "1"},               // in a text: where the content began
      {"<r>\n<a\n x=1/></r>", "1"},            // in an attribute: the enclosing element's content
      {"<r>\n<a\n x='&bad;'/></r>", "1"},      // the same for a reference in a value
      {"<r>\n<a>\n\n<b x=\"<\"/>", "4"},       // in a tag: the counter
      {"<r>\n<a>\n\n</b></r>", "4"},           // an end tag: the counter
  };
  for (const LineCase& c : cases) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { ParseText(c.text); });
    ASSERT_NE(raised, nullptr) << c.text;
    EXPECT_EQ(RaisedAttr(*raised, "line"), c.line) << c.text;
  }
  refptr<XMLInternalTree> held = new XMLInternalTree("/pages/form.zml", 40);
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { held->Load("\n<a x='<'/>"); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedAttr(*raised, "file"), "/pages/form.zml");
  EXPECT_EQ(RaisedAttr(*raised, "line"), "41") << "lines count from the holding part's line";
  EXPECT_EQ(RaisedAttr(*CatchRaised([] { XMLInternalTree(nullptr, 3).Load("<a"); }), "file"), "???");
}

TEST_F(XmlParserTest, TheTreeCountsLinesAndTranslatableNodes) {
  refptr<XMLInternalTree> tree = ParseText("<a uid='1'>\n<b UID=\"2\"/><c uid=''/>\n<d uid='&#51;'/></a>\n");
  // Counting starts at 1 and the text has three line feeds, the last of them after the end tag.
  EXPECT_EQ(tree->GetLineCount(), 4);
  // Counted are '1', "2" under the upper-case name, and '&#51;', which decodes to "3"; the empty
  // uid of <c> is left out.
  EXPECT_EQ(tree->GetTranslatableNodes(), 3) << "every non-empty uid, in any case";
}

TEST_F(XmlParserTest, ANullTextParsesAsTheTextNull) {
  refptr<XMLInternalTree> tree = new XMLInternalTree();
  tree->Load(nullptr);
  // No element encloses this text, so it becomes the body of the root itself.
  EXPECT_EQ(tree->GetRoot()->GetBody(), "(null)");
}

// Nesting deeper than 256 elements is refused before the stack runs out.
TEST_F(XmlParserTest, NestingIsLimitedTo256Elements) {
  // Opens all elements before closing any, so `depth` is the real nesting: nested(2) is
  // "<e><e></e></e>".
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  EXPECT_NO_THROW(ParseText(nested(256).c_str()));
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { ParseText(("\n" + nested(257)).c_str()); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W013");
  EXPECT_EQ(RaisedAttr(*raised, "limit"), "256");
  EXPECT_EQ(RaisedAttr(*raised, "location"), "[a string]:2");
}

// A file read that fails raises W017: a truncated tree never passes for a
// whole one.
TEST_F(XmlParserTest, AFileThatCannotBeReadRaisesW017) {
  // Opening a directory for reading succeeds on Linux, but reading from it fails with EISDIR,
  // which gives a read error without a faulty disk.
  FILE* directory = std::fopen(dir_.path().c_str(), "rb");
  ASSERT_NE(directory, nullptr);
  refptr<XMLInternalTree> tree = new XMLInternalTree();
  tree->SetRoot(std::make_unique<XMLNode>(tree.get()));
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->GetRoot()->LoadFile(directory); });
  // Closed before the first assertion on the error, since a failed ASSERT returns at once and
  // would leave the handle open.
  std::fclose(directory);
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W017");
  EXPECT_EQ(RaisedAttr(*raised, "winfunc"), "read");
  EXPECT_EQ(RaisedAttr(*raised, "description"), "Access is denied. (5)") << "EISDIR in the engine's numbers";
}

TEST_F(XmlParserTest, AFileParsesAsItsTextWithoutNulBytes) {
  // The length is given because the text holds a NUL byte, where a plain C string would end: 9
  // bytes for the start tag, 2 for the line end, 4 for "t\0u\n" and 8 for "<b/></a>" make 23. It
  // must change with the text.
  const std::string path = dir_.Write("model.xml", std::string("<a x='1'>\r\nt\0u\n<b/></a>", 23));
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  refptr<XMLInternalTree> tree = new XMLInternalTree();
  tree->SetRoot(std::make_unique<XMLNode>(tree.get()));
  tree->SetLineCount(1);
  tree->GetRoot()->LoadFile(file);
  std::fclose(file);
  // The NUL between 't' and 'u' vanishes and joins them, and the line end before 't' is dropped as
  // leading white space.
  EXPECT_EQ(RenderRoot(*tree->GetRoot()), "a@1[x=1]'tu\n'{b@3}");
}

}  // namespace
