// The serial form of nodes: the exact bytes of a small tree, round trips,
// the C005 texts of a malformed form, truncated forms, and the depth limit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/objects/xml/xml_test_support.h"

namespace {

using namespace std::string_literals;

// Writes parsed trees with Serial and reads forms back with ReadForm, comparing bytes, renderings
// or the error raised. kSmallTreeForm is the fixed reference: one test holds the writer to it,
// another feeds its prefixes to the reader. Read fills an existing node, so ReadForm gives the
// tree a root before reading. ReadFailure reduces a failed read to a string that a table can hold.
class XmlSerialTest : public ErrorTestFixture {
 protected:
  // A new tree whose root is read from `form`.
  refptr<XMLInternalTree> ReadForm(const std::string& form) {
    refptr<XMLInternalTree> tree = new XMLInternalTree();
    tree->SetRoot(std::make_unique<XMLNode>(tree.get()));
    std::istringstream in(form);
    tree->GetRoot()->Read(in);
    return tree;
  }
  // The C005 detail `form` raises; "" when it raises nothing or another error.
  std::string ReadFailure(const std::string& form) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { ReadForm(form); });
    // An error other than C005 comes back as its code, so a failed comparison shows which one was
    // raised.
    if (!raised || RaisedCode(*raised) != "C005") return raised ? RaisedCode(*raised) : "";
    return raised->GetError()->GetDebugInfo().str();
  }
};

constexpr char kSmallTree[] = "<a id='1' t=\"x\">hi<b/></a>";

const std::string kSmallTreeForm =
    "\0" "1B0{}A\0" "F1<"
    "a\0" "1B2{id=Z3.0,-1,-1:1=1t=Z3.0,-1,-1:1=x}A" "hi\0" "F1<"
    "b\0" "1B0{}A\0" "F0<>"
    ">"
    ">"s;

TEST_F(XmlSerialTest, ASmallTreeIsWrittenByteForByte) {
  refptr<XMLInternalTree> tree = ParseText(kSmallTree);
  EXPECT_EQ(Serial(*tree->GetRoot()), kSmallTreeForm);
}

TEST_F(XmlSerialTest, TreesComeBackAsTheyWereWritten) {
  const char* texts[] = {
      kSmallTree,
      "<r uid='u1' x='&lt;&amp;&gt;'>\n  text <c a='1' b=''/>\n  more <![CDATA[<raw>]]>\n<d>\xFF\x80</d></r>",
      "top <a/> between <b><c><d e='f'/></c></b> after",
      "<e x='white \t space'/>",
  };
  for (const char* text : texts) {
    refptr<XMLInternalTree> tree = ParseText(text);
    const std::string form = Serial(*tree->GetRoot());
    refptr<XMLInternalTree> read = ReadForm(form);
    EXPECT_EQ(Serial(*read->GetRoot()), form) << text;
    // Equal bytes only show that writing agrees with itself after a read; the renderings compare
    // the trees' contents.
    EXPECT_EQ(RenderRoot(*read->GetRoot()), RenderRoot(*tree->GetRoot())) << text;
    EXPECT_NO_THROW(read->GetRoot()->CheckSanityRecursive()) << text;
  }
}

TEST_F(XmlSerialTest, TheExpandedFlagIsSetOnlyByT) {
  EXPECT_TRUE(ReadForm("a\0" "1B0{}A\0" "T0<>"s)->GetRoot()->IsExpanded());
  // A flag other than 'T' is not an error: 'x' reads as not expanded.
  EXPECT_FALSE(ReadForm("a\0" "1B0{}A\0" "x0<>"s)->GetRoot()->IsExpanded());
  EXPECT_EQ(ReadForm("a\0" " 7 B 0{} A\0" " F 0 < >"s)->GetRoot()->GetLine(), 7) << "blanks before numbers and markers";
}

TEST_F(XmlSerialTest, AMalformedFormNamesWhatIsWrong) {
  struct Case {
    std::string form;
    const char* detail;
  };
  // Each form is well-formed up to the marker its message names. In the last one the child is
  // complete, and the 'X' stands where the parent's '>' is due.
  const Case cases[] = {
      {"a\0" "1XB"s, "XMLNode::Read: Expected 'B' got 'X'"},
      {"a\0" "1B0{}X"s, "XMLNode::Read: Expected 'A' got 'X'"},
      {"a\0" "1B0{}A\0" "F-1<>"s, "XMLNode::Read: Negative subnode-count: -1"},
      {"a\0" "1B0{}A\0" "F0X"s, "XMLNode::Read: Expected '<' got 'X'"},
      {"a\0" "1B0{}A\0" "F0<X"s, "XMLNode::Read: Expected '>' got 'X'"},
      {"a\0" "1B0{}A\0" "F1<b\0" "1B0{}A\0" "F0<>X"s, "XMLNode::Read: Expected '>' got 'X'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFailure(c.form), c.detail);
}

TEST_F(XmlSerialTest, EveryTruncatedFormIsC005) {
  // Stops one short of the full size, since the whole form is valid.
  for (size_t length = 0; length < kSmallTreeForm.size(); ++length) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { ReadForm(kSmallTreeForm.substr(0, length)); });
    ASSERT_NE(raised, nullptr) << length;
    EXPECT_EQ(RaisedCode(*raised), "C005") << length;
  }
}

// The reader takes what the parser makes (a root and 256 elements) and no
// more.
TEST_F(XmlSerialTest, NestingIsLimitedAsInTexts) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += "<e>";
  for (int i = 0; i < 256; ++i) text += "</e>";
  const std::string form = Serial(*ParseText(text.c_str())->GetRoot());
  EXPECT_NO_THROW(ReadForm(form));
  // Wraps the valid form in one more node with a single child, so the old root becomes a child and
  // the innermost element lies 257 levels below the new root.
  const std::string deeper = "\0" "1B0{}A\0" "F1<"s + form + ">";
  EXPECT_EQ(ReadFailure(deeper), "XMLNode::Read: nesting deeper than 256");
}

}  // namespace
