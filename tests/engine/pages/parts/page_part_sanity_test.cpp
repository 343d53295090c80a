// The self-check of prepared parts: a part changed behind its back stops
// the page with W012 and marks the application unhealthy.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/engine/pages/page_road_fixture.h"
#include "tests/fakes/raised_error.h"

namespace {

class PagePartSanityTest : public PageRoadTest {
 protected:
  std::unique_ptr<GFatalExc> Generate(GPageTree& tree) {
    EcbTestHost host("GET", "/t.zml");
    refptr<GHttpRequest> request = NewRequest(host);
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree.GetRoot()->GenerateOutput(*request); });
    request->Completed();
    return raised;
  }
  // The plain part "text" of the page below, in its tag.
  static GPagePart& Text(GPageTree& tree) { return *tree.GetRoot()->GetChildren().front()->GetChildren()[1]->GetChildren()[0]; }

  static constexpr char kPage[] = "<html>\n<zif>text<ztag/></zif>";
};

TEST_F(PagePartSanityTest, AnUnchangedTreePasses) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate(kPage);
  EXPECT_EQ(Generate(*tree), nullptr);
  tree->GetRoot()->CheckTreeSanity();
  EXPECT_TRUE(global_->IsHealthy());
}

TEST_F(PagePartSanityTest, ChangedTextOrFieldsRaiseW012AndMarkTheApplicationUnhealthy) {
  struct Case {
    const char* change;
    bool identical_fields;  // only what the fields point to changed
  };
  for (const Case& c : {Case{"text bytes", true}, Case{"begin line", false}}) {
    const std::unique_ptr<GPageTree> tree = PrepareTemplate(kPage);
    GPagePart& text = Text(*tree);
    if (c.identical_fields) {
      const_cast<char*>(text.GetText().c_str())[0] = 'T';
    } else {
      text.SetBeginLine(99);
    }
    const std::unique_ptr<GFatalExc> raised = Generate(*tree);
    ASSERT_NE(raised, nullptr) << c.change;
    EXPECT_EQ(raised->GetError()->GetCode(), "W012") << c.change;
    const std::string location = RaisedAttr(*raised, "location");
    EXPECT_EQ(location.rfind("in members of object at address ", 0), 0u) << location;
    EXPECT_NE(location.find("\n\tin child part to tag 'zif' in /app/t.zml on line 2"), std::string::npos) << location;
    EXPECT_NE(RaisedAttr(*raised, "memdump"), "(none)");
    EXPECT_EQ(RaisedAttr(*raised, "membackup") == "(identical)", c.identical_fields) << c.change;
    EXPECT_FALSE(global_->IsHealthy()) << c.change;
  }
}

}  // namespace
