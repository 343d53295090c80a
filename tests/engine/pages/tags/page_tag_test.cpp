// zinclude and zpage as the parser sees them: the attributes each takes,
// the page options zpage sets in the tree, and the options a data file of
// each format version carries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/tags/page/page_tags.h"
#include "tests/engine/pages/page_test_support.h"
#include "tests/engine/pages/tags/control_tags_fixture.h"
#include "tests/engine/pages/tags/tag_test_support.h"

namespace {

// Feeds one-line templates to the parser and compares the tree it returns, or the refusal it
// gives, with tables of expected results. One test goes round the parser: PageRecord builds the
// stream of a chosen format version by hand, and ReadPart turns it back into a tag whose options
// must reach the tree it is read into. Both routes end in the same four tree options, so a change
// to how zpage stores them has to keep parsing and reading in step.
class PageTagParseTest : public testing::Test {
 protected:
  ScopedRealTags tags_;
};

// An empty value counts as no value, so strict stays kUnset instead of becoming kOff. With two
// zpage tags the later one wins: etags goes true, then false, and the tree ends with false.
TEST_F(PageTagParseTest, TheParseTimeOptionsSetTheTree) {
  struct Case {
    const char* page;
    PageOption strict;
    PageOption strict_input;
    bool async_post_data;
    bool etags;
  };
  constexpr PageOption kUnset = PageOption::kUnset, kOn = PageOption::kOn, kOff = PageOption::kOff;
  const Case cases[] = {
      {"<zpage/>", kUnset, kUnset, false, false},
      {"<zpage strict=\"true\" strict_input=\"false\"/>", kOn, kOff, false, false},
      {"<zpage strict=\"false\" strict_input=\"true\"/>", kOff, kOn, false, false},
      {"<zpage strict=\"\" strict_input=\"\" async_postdata=\"\" etags=\"\"/>", kUnset, kUnset, false, false},
      {"<zpage async_postdata=\"true\" etag=\"true\"/>", kUnset, kUnset, true, true},
      {"<zpage ETAGS=\"true\" Async_PostData=\"false\"/>", kUnset, kUnset, false, true},
      {"<zpage etags=\"true\"/><zpage etags=\"false\"/>", kUnset, kUnset, false, false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<GPageTree> tree = ParseTemplate(c.page);
    EXPECT_EQ(tree->strict_scopes, c.strict) << c.page;
    EXPECT_EQ(tree->strict_input, c.strict_input) << c.page;
    EXPECT_EQ(tree->async_post_data, c.async_post_data) << c.page;
    EXPECT_EQ(tree->etags, c.etags) << c.page;
  }
}

TEST_F(PageTagParseTest, WrongValuesAndMissingFilesAreRefused) {
  // Values, unlike names, are matched with their case, so TRUE and False are refused. The message
  // uses one spelling for both names, which is why etag is reported as 'etags'.
  const Refusal refusals[] = {
      {"<zpage strict=\"TRUE\"/>", "zpage", "attribute 'strict' must have value 'true' or 'false'"},
      {"<zpage strict_input=\"yes\"/>", "zpage", "attribute 'strict_input' must have value 'true' or 'false'"},
      {"<zpage async_postdata=\"1\"/>", "zpage", "attribute 'async_postdata' must have value 'true' or 'false'"},
      {"<zpage etag=\"False\"/>", "zpage", "attribute 'etags' must have value 'true' or 'false'"},
      {"<zpage etags=\"on\"/>", "zpage", "attribute 'etags' must have value 'true' or 'false'"},
      {"<zpage cache=\"1\"/>", "zpage", "unknown attribute cache='1'"},
      {"<zinclude/>", "zinclude", "required attribute 'file' missing"},
      {"<zinclude file=\"\"/>", "zinclude", "required attribute 'file' missing"},
      {"<zinclude file=\"a.zml\" query=\"x\"/>", "zinclude", "unknown attribute query='x'"},
  };
  ExpectRefused(refusals);
}

TEST_F(PageTagParseTest, SrcNamesTheFileAndNeitherTagHasABody) {
  // Neither tag is closed here. If the parser waited for an end tag, b and the zpage would end up
  // inside the zinclude.
  const std::unique_ptr<GPageTree> tree = ParseTemplate("<zinclude src=\"/a.zml\">b<zpage>c");
  const ZInclude* include = FindTag<ZInclude>(*tree->GetRoot());
  ASSERT_NE(include, nullptr) << DumpTree(*tree->GetRoot());
  EXPECT_EQ(include->Field(ZInclude::kFile), GStr("/a.zml"));
  EXPECT_TRUE(include->GetChildren().empty());
  EXPECT_EQ(include->GetText(), GStr());
}

// A zpage record as an engine of `version` wrote it (under the name
// "zcache" before version 27), with every option "true".
std::string PageRecord(int32_t version, GPagePart& root) {
  ZPage tag(&root);
  for (size_t field : {ZPage::kStrict, ZPage::kStrictInput, ZPage::kAsyncPostData, ZPage::kETag}) {
    tag.SetField(field, GStr("true"));
  }
  std::ostringstream out;
  out << (version < 27 ? "zcache" : "ZPage") << ':';
  // The qualified call writes the base part alone, so that the loop below decides which fields
  // follow.
  tag.GPagePart::Write(out);
  // Fields go out in schema order, each ended by a zero byte and without a name, so reader and
  // writer must agree on which fields a version has.
  for (size_t i = 0; i < tag.GetSchema().Count(); ++i) {
    if (tag.GetSchema().Field(i).since_version <= version) out << tag.Field(i).str() << '\0';
  }
  return out.str();
}

TEST_F(PageTagParseTest, ADataFileCarriesTheOptionsItsVersionHad) {
  struct Case {
    int32_t version;
    PageOption strict;
    PageOption strict_input;
    bool async_post_data;
    bool etags;
  };
  constexpr PageOption kUnset = PageOption::kUnset, kOn = PageOption::kOn;
  const Case cases[] = {
      {25, kUnset, kUnset, false, false},
      {26, kOn, kUnset, false, false},
      {31, kOn, kUnset, true, false},
      {32, kOn, kUnset, true, true},
      {33, kOn, kOn, true, true},
  };
  for (const Case& c : cases) {
    // The record is built under a tree of its own, so options found in the checked tree come from
    // the read.
    GPageTree written(GStr("/w.zml"), GStr());
    GPagePart written_root(written);
    // A reader that takes a field too many swallows next, and one that takes too few leaves true
    // in front of it; the last check catches both.
    std::istringstream in(PageRecord(c.version, written_root) + "next");
    GPageTree tree(GStr("/t.zml"), GStr());
    GPagePart root(tree);
    PartReader reader(in, c.version);
    const std::unique_ptr<GPagePart> read = GPagePart::ReadPart(reader, &root, nullptr);
    ASSERT_NE(dynamic_cast<ZPage*>(read.get()), nullptr) << c.version;
    EXPECT_EQ(tree.strict_scopes, c.strict) << c.version;
    EXPECT_EQ(tree.strict_input, c.strict_input) << c.version;
    EXPECT_EQ(tree.async_post_data, c.async_post_data) << c.version;
    EXPECT_EQ(tree.etags, c.etags) << c.version;
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next") << c.version;
  }
}

}  // namespace
