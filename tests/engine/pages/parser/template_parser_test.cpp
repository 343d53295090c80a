// Template files into page trees: the text and tag rules, line numbers, the
// parse errors, and the reader's line handling.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/pages/page_test_support.h"
#include "tests/fakes/raised_error.h"

namespace {

// The tag factory is installed anew for each test, which also empties the lists of asked and
// generated tags.
class TemplateParserTest : public ::testing::Test {
 protected:
  ScopedTagFactory tags_;
};

// Puts a CR before each line feed, so "a\n" becomes "a\r\n"; text that already has CRs would get a
// second one.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Tags alone on their lines, a tag over two lines with a "//" comment and a
// ">" in quotes, an end tag in capitals, a tag over lines with text after
// it, HTML and a lone "<" as text.
const char kPage[] =
    "<html>\n"
    "  <ztag/>\n"
    "<zif cond=\"a > b\" // a comment\n"
    "   x='it\\'s'>\n"
    "  $x <b>bold</b> < 5 // no comment\n"
    "</ZIF>\n"
    "<zrepeat\n"
    "  count=3>r</zrepeat>\n"
    "end\n";

const char kPageDump[] =
    "text 0/0\n"
    "  text 1/8 \"\\nend\\n\"\n"
    "    text 1/1 \"<html>\\n\"\n"
    "    ztag 2/3\n"
    "    zif 3/5 cond=[a > b] x=[it's] \"  $x <b>bold</b> < 5 // no comment\\n\"\n"
    "    zrepeat 7/8 count=[3] \"r\"\n";

TEST_F(TemplateParserTest, LfAndCrLfCopiesGiveTheSameTree) {
  EXPECT_EQ(DumpTree(*ParseTemplate(kPage)->GetRoot()), kPageDump);
  EXPECT_EQ(DumpTree(*ParseTemplate(WithCrLf(kPage))->GetRoot()), kPageDump);
}

TEST_F(TemplateParserTest, ATagAloneOnItsLineLeavesNothingAndTheLinesCountOn) {
  // The second tag spans three lines.
  const std::unique_ptr<GPageTree> tree = ParseTemplate("  <ztag/>\n  <ztag a=1\n b=2\n c=3/>  \nnext\n</nothing>");
  EXPECT_EQ(DumpTree(*tree->GetRoot()),
            "text 0/0\n"
            "  text 1/5 \"next\\n</nothing>\"\n"
            "    ztag 1/2\n"
            "    ztag 2/5 a=[1] b=[2] c=[3]\n");
}

TEST_F(TemplateParserTest, StripWhitespaceTrimsTheLinesOfText) {
  const std::string text = "   text   \n\t<ztag a=\" x \"/>  more  \n";
  struct Case {
    bool strip;
    const char* before;  // the text before the tag
    const char* after;   // and after it
  };
  // Stripping works on the ends of lines, not on each piece of text: the tab that starts the tag's
  // line goes, but the two blanks before "more" stay because they stand in mid-line. The quoted
  // value " x " is untouched either way.
  for (const Case& c : {Case{true, "text\n", "  more\n"}, Case{false, "   text   \n\t", "  more  \n"}}) {
    const std::unique_ptr<GPageTree> tree = ParseTemplate(text, TemplateOptions{c.strip});
    const GPagePart& top = *tree->GetRoot()->GetChildren().front();
    ASSERT_EQ(top.GetChildren().size(), 2u);
    EXPECT_EQ(top.GetChildren()[0]->GetText().str(), c.before) << c.strip;
    EXPECT_EQ(dynamic_cast<const RecordingTag&>(*top.GetChildren()[1]).Attribute("a"), " x ") << c.strip;
    EXPECT_EQ(top.GetText().str(), c.after) << c.strip;
  }
}

TEST_F(TemplateParserTest, LongLinesArriveWhole) {
  const std::string long_text(600, 'x');
  const std::string long_value(700, 'v');
  // The second line is 1318 characters long: 9 up to the opening quote, 700 of value, 2 to close
  // the tag, 600 of text and 7 for the end tag.
  const std::unique_ptr<GPageTree> tree =
      ParseTemplate(long_text + "\n<ztag a=\"" + long_value + "\">" + long_text + "</ztag>\n");
  const GPagePart& top = *tree->GetRoot()->GetChildren().front();
  ASSERT_EQ(top.GetChildren().size(), 2u);
  EXPECT_EQ(top.GetChildren()[0]->GetText().str(), long_text + "\n");
  const auto& tag = dynamic_cast<const RecordingTag&>(*top.GetChildren()[1]);
  EXPECT_EQ(tag.Attribute("a"), long_value);
  EXPECT_EQ(tag.GetText().str(), long_text);
  EXPECT_EQ(tag.GetBeginLine(), 2);
}

// A NUL byte would end a line read as a C string and lose the rest of it.
TEST_F(TemplateParserTest, NulBytesAreDroppedAndTheRestOfTheLineStays) {
  // The length 20 counts both NULs, 4 bytes in the first line and 16 in the second; without it the
  // string would end after the "a". It has to change together with the text.
  const std::unique_ptr<GPageTree> tree = ParseTemplate(std::string("a\0b\n<ztag x=\"1\0\"/>c\n", 20));
  EXPECT_EQ(DumpTree(*tree->GetRoot()),
            "text 0/0\n"
            "  text 1/2 \"c\\n\"\n"
            "    text 1/1 \"ab\\n\"\n"
            "    ztag 2/2 x=[1]\n");
}

TEST_F(TemplateParserTest, UidsAreCountedAndAnEmptyOneIsLocated) {
  const std::string text = "<p>\n<ztag uid=7/><ztag UID=\"3\"/><ztag uid=\"\"/><ztag uid/>";
  const std::unique_ptr<GPageTree> tree = ParseTemplate(text);
  // Only the uids 7 and 3 count; the empty one and the one without a value do not. The attribute
  // name matches in any case.
  EXPECT_EQ(tree->GetTranslatableCount(), 2);
  EXPECT_EQ(tree->GetHighestUid(), 7);
  const auto& children = tree->GetRoot()->GetChildren().front()->GetChildren();
  ASSERT_EQ(children.size(), 5u);
  EXPECT_EQ(children[1]->GetUidPosition(), -1);
  // The position is an offset into the whole text, not into the line: 5 skips uid=" and lands
  // between the quotes, where a number would go. Child 0 is the text "<p>", so the tags start at
  // index 1.
  EXPECT_EQ(children[3]->GetUidPosition(), static_cast<int32_t>(text.find("uid=\"\"") + 5));
  EXPECT_EQ(children[4]->GetUidPosition(), -1) << "no value written";
}

TEST_F(TemplateParserTest, ParseErrorsNameTheFileAndTheLine) {
  struct Case {
    const char* text;
    const char* code;
    std::vector<std::pair<const char*, const char*>> attributes;
  };
  const Case cases[] = {
      {"a\n<zif cond='a > b'>x</zif>", "H007", {{"arg", "cond"}, {"tagname", "zif"}, {"line", "2"}}},
      {"<zif>\n <zrepeat>\n </zif>\n",
       "H004",
       {{"tag", "</zif>"}, {"tagname", "zif"}, {"type", "zrepeat"}, {"parent_type", "zif"}, {"begin", "2"},
        {"parent_begin", "1"}, {"line", "4"}}},
      {"x</ZIF >", "H004", {{"tagname", "zif"}, {"type", ""}, {"parent_type", ""}, {"begin", "1"}}},
      {"text\n<zfoo a=\"1\"/>", "H005", {{"tagname", "zfoo a=\"1\""}, {"line", "2"}}},
      {"<zif cond=x\nmore\n", "H006", {{"line", "3"}, {"parent", ""}, {"type", "zif"}}},
      {"<zrepeat><zif cond=x>\nbody\n", "H006", {{"line", "3"}, {"parent", "zrepeat"}, {"type", "zif"}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { ParseTemplate(c.text); });
    // Stops the test here, since the lines below use the error.
    ASSERT_NE(raised, nullptr) << c.text;
    EXPECT_NE(dynamic_cast<GHttpExc*>(raised.get()), nullptr) << c.text;
    EXPECT_EQ(raised->GetError()->GetCode(), c.code) << c.text;
    EXPECT_EQ(RaisedAttr(*raised, "file"), "/app/t.zml") << c.text;
    for (const auto& [name, value] : c.attributes) EXPECT_EQ(RaisedAttr(*raised, name), value) << c.text << " " << name;
  }
}

TEST_F(TemplateParserTest, TheFactoryIsAskedInLowerCaseAndOtherAngleBracketsAreText) {
  const std::unique_ptr<GPageTree> tree = ParseTemplate("<ZTag/><@Box x=1/><b>a // b</b><<ztag/>");
  // Neither "b" nor the ztag behind "<<" is in the list: the factory is not asked about them, and
  // both stay in the text along with the "//", which is a comment only inside a tag.
  EXPECT_EQ(AskedTags(), (std::vector<std::string>{"ztag", "@box"}));
  EXPECT_EQ(DumpTree(*tree->GetRoot()),
            "text 0/0\n"
            "  text 1/1 \"<b>a // b</b><<ztag/>\"\n"
            "    ztag 1/1\n"
            "    @box 1/1 x=[1]\n");
}

}  // namespace
