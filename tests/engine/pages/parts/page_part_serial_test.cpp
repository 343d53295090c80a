// The serial form of page trees in packaged data files, and copies of trees.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "tests/engine/pages/page_test_support.h"
#include "tests/fakes/raised_error.h"

using namespace std::string_literals;

namespace {

// Reads parts from bytes held in memory, without a data file. The parts that Read returns belong
// to tree_, but the caller owns them; they are not set as its root.
class PagePartSerialTest : public ::testing::Test {
 protected:
  // The root read from `bytes` as a data file of `version` holds it.
  std::unique_ptr<GPagePart> Read(const std::string& bytes, int32_t version = 34) {
    std::istringstream in(bytes);
    PartReader reader(in, version);
    return GPagePart::ReadPart(reader, nullptr, &tree_);
  }

  // Declared before tree_, so the factory is in place first and is destroyed after the tree.
  ScopedTagFactory tags_;
  GPageTree tree_{GStr("/t.zml"), GStr("/app/t.zml")};
};

TEST_F(PagePartSerialTest, AParsedTreeWrittenAndReadBackIsTheSame) {
  const std::unique_ptr<GPageTree> parsed =
      ParseTemplate("<html>\n  <ztag a=1/>\n<zif cond=\"x\">\n  $x\n  <zrepeat>r</zrepeat>\n</zif>\nend\n");
  parsed->GetRoot()->Prepare();
  std::ostringstream out;
  GPagePart::WritePart(out, *parsed->GetRoot());
  const std::unique_ptr<GPagePart> read = Read(out.str());
  EXPECT_EQ(DumpTree(*read), DumpTree(*parsed->GetRoot()));
  const GPagePart& zif = *read->GetChildren().front()->GetChildren()[2];
  EXPECT_EQ(zif.GetTagName(), "zif");
  // The tree that was read is never prepared here, so this answer can only come from the written
  // data. A clone, by contrast, loses it.
  EXPECT_TRUE(zif.GetChildren().front()->HasReferences());
}

TEST_F(PagePartSerialTest, APlainPartReadsItsFields) {
  const std::unique_ptr<GPagePart> part = Read("GPagePart:3/5:abc\0F0<>"s);
  EXPECT_EQ(dynamic_cast<RecordingTag*>(part.get()), nullptr);
  EXPECT_EQ(part->GetBeginLine(), 3);
  EXPECT_EQ(part->GetTextLine(), 5);
  EXPECT_EQ(part->GetText(), "abc");
  EXPECT_FALSE(part->HasReferences());
  EXPECT_TRUE(part->GetChildren().empty());
  EXPECT_EQ(&part->GetTree(), &tree_);
}

TEST_F(PagePartSerialTest, MalformedDataIsInvalid) {
  struct Case {
    std::string bytes;
    const char* detail;
  };
  // Each entry spoils one spot of a valid part. The fifth and sixth go wrong only after a complete
  // child, so they test the closing bracket of the outer part.
  const Case cases[] = {
      {"GPagePart:3x5:abc\0F0<>"s, "GPagePart::Read: Expected '/' got 'x'"},
      {"GPagePart:3/5;abc\0F0<>"s, "GPagePart::Read: Expected ':' got ';'"},
      {"GPagePart:3/5:abc\0F-1<>"s, "GPagePart::Read: Negative subpart-count: -1"},
      {"GPagePart:3/5:abc\0F0(>"s, "GPagePart::Read: Expected '<' got '('"},
      {"GPagePart:3/5:abc\0F1<GPagePart:1/1:\0F0<>)"s, "GPagePart::Read: Expected '>' got ')'"},
      {"GPagePart:3/5:abc\0F1<GPagePart:1/1:\0F0<"s, "GPagePart::Read: unexpected end of data"},
      {"GPagePart:x/5:abc\0F0<>"s, "GPagePart::Read: expected the begin line as a number"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Read(c.bytes); });
    ASSERT_NE(raised, nullptr) << c.detail;
    EXPECT_EQ(raised->GetError()->GetCode(), "C005") << c.detail;
    EXPECT_NE(raised->GetError()->GetDebugInfo().str().find(c.detail), std::string::npos)
        << c.detail << "\n" << raised->GetError()->GetDebugInfo().str();
  }
}

TEST_F(PagePartSerialTest, ZCacheWasThePageTagBeforeVersion27) {
  struct Case {
    int32_t version;
    const char* tag;
  };
  // The same bytes are read on both sides of the boundary: version 26 still turns ZCache into
  // zpage, and 27 is the first to keep it as zcache.
  for (const Case& c : {Case{26, "zpage"}, Case{27, "zcache"}}) {
    const std::unique_ptr<GPagePart> root = Read("GPagePart:0/0:\0F1<ZCache:1/1:\0F0<>0>"s, c.version);
    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren().front()->GetTagName(), c.tag) << c.version;
  }
  const std::unique_ptr<GPagePart> unknown = Read("ZNothing:1/1:x\0F0<>"s);
  EXPECT_EQ(dynamic_cast<RecordingTag*>(unknown.get()), nullptr) << "an unknown class reads as a plain part";
  EXPECT_EQ(unknown->GetText(), "x");
}

TEST_F(PagePartSerialTest, AClonedTreeHasTheSourcesTextButNothingOfItsPreparation) {
  const std::unique_ptr<GPageTree> source = ParseTemplate("a $x\n<zif cond=1>\n$y</zif>");
  source->GetRoot()->Prepare();
  GPageTree copy(GStr("/t.zml"), GStr("/app/t.zml"));
  // The clone gets no parent and is bound to the new tree, so its parts must answer with copy and
  // not with the source's tree.
  copy.SetRoot(source->GetRoot()->Clone(nullptr, copy));
  // The dumps agree although only the source was prepared, so they do not show what preparation
  // adds. The label and the references are therefore checked separately below.
  EXPECT_EQ(DumpTree(*copy.GetRoot()), DumpTree(*source->GetRoot()));
  const GPagePart& zif = *copy.GetRoot()->GetChildren().front()->GetChildren()[1];
  EXPECT_EQ(&zif.GetTree(), &copy);
  EXPECT_TRUE(zif.GetLabel().IsEmpty());
  EXPECT_FALSE(zif.HasReferences());
  // Cloning must leave the source as it was, so its labels from Prepare are still expected here.
  EXPECT_EQ(source->GetRoot()->GetLabel(), "./t.zml, line 0");
  EXPECT_EQ(source->GetRoot()->GetChildren().front()->GetLabel(), "/t.zml, line 1");
  EXPECT_EQ(source->GetRoot()->GetChildren().front()->GetChildren()[1]->GetLabel(), "./t.zml, zif on line 2");
}

}  // namespace
