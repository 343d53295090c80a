// Values as nested HTML lists, byte for byte.
#include "engine/funcs/registry/item_html_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/funcs/function_stage.h"

namespace {

// Renders values as nested HTML lists and compares the whole text, so a changed space or line
// break fails. The helper evaluates an expression on the stage, checks that it raised nothing, and
// passes the result to the renderer with a buffer that already holds a line. That line must come
// back in front, which shows that the renderer appends.
class ItemToHtmlList : public ::testing::Test {
 protected:
  std::string Render(const char* expression, int depth, HtmlListText mode) {
    const stage::Outcome outcome = stage_.Eval(expression);
    EXPECT_EQ(outcome.error, nullptr) << expression;
    GStr text = "before\n";
    ::ItemToHtmlList(*outcome.result, text, depth, mode);
    return text.str();
  }

  stage::FunctionStage stage_{{}};
};

TEST_F(ItemToHtmlList, ListsNestHashesAndBinariesShowAsText) {
  EXPECT_EQ(Render("[\"a\", x => 1.5, [2, \"<b>\"], (binary)\"abc\", {k => 1}, undef]", 0, HtmlListText::kAsIs),
            "before\n"
            "<ul>\n"
            "  <li><i>(string)</i>a\n"
            "  <li>x = <i>(number)</i>1.5\n"
            "  <li><i>(list)</i>\n"
            "  <ul>\n"
            "    <li><i>(number)</i>2\n"
            "    <li><i>(string)</i><b>\n"
            "  </ul>\n"
            "  <li><i>(binary)</i>[3 bytes of binary data]\n"
            "  <li><i>(hash)</i>{hash(1/8)}\n"
            "  <li><i>(undef)</i>\n"
            "</ul>\n");
}

// Depth 1 puts the outer ul at two spaces and its items at four; a nested ul opens at the indent
// of the item it belongs to, and its own items sit two spaces deeper.
TEST_F(ItemToHtmlList, HashEntriesAreAlwaysNamedAndTheIndentFollowsTheDepth) {
  EXPECT_EQ(Render("{a => [1], b => \"t\"}", 1, HtmlListText::kAsIs),
            "before\n"
            "  <ul>\n"
            "    <li>a = <i>(list)</i>\n"
            "    <ul>\n"
            "      <li><i>(number)</i>1\n"
            "    </ul>\n"
            "    <li>b = <i>(string)</i>t\n"
            "  </ul>\n");
  // A value that is neither list nor hash still gives the ul pair, but no item.
  EXPECT_EQ(Render("5", 0, HtmlListText::kAsIs), "before\n<ul>\n</ul>\n");
}

TEST_F(ItemToHtmlList, EscapingCoversNamesAndTextsButNotTheMarkup) {
  const stage::Outcome list = stage_.Eval("[\"'q'\"]");
  ZenItem hash;
  hash.SetHash();
  // The key is built by hand so that it holds markup characters: both the name and the text must
  // come out escaped, while the renderer's own li and i tags stay as they are.
  hash.SetHashItem(new ZenItem("a&b"), "<k>");
  hash.SetHashItem(new ZenItem(*list.result), "n");
  GStr text = "before\n";
  ::ItemToHtmlList(hash, text, 0, HtmlListText::kEscaped);
  EXPECT_EQ(text.str(),
            "before\n"
            "<ul>\n"
            "  <li>&lt;k&gt; = <i>(string)</i>a&amp;b\n"
            "  <li>n = <i>(list)</i>\n"
            "  <ul>\n"
            "    <li><i>(string)</i>&#39;q&#39;\n"
            "  </ul>\n"
            "</ul>\n");
}

}  // namespace
