// The self-check of prepared parts: a part changed behind its back stops
// the page with W012 and marks the application unhealthy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// The report of a part changed behind its back: W012 naming the part and
// its tag, and the application, now unhealthy, keeps the dumps: the part as
// it is and, when its fields changed (not only what they point to), as it
// was.
void ExpectCorruptionReported(GFatalExc* raised, GGlobal& global, bool fields_changed) {
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode(), "W012");
  const std::string location = RaisedAttr(*raised, "location");
  EXPECT_EQ(location.rfind("in members of object at address ", 0), 0u) << location;
  EXPECT_NE(location.find("\n\tin child part to tag 'zif' in /app/t.zml on line 2"), std::string::npos) << location;
  const std::string memdump = RaisedAttr(*raised, "memdump");
  const std::string membackup = RaisedAttr(*raised, "membackup");
  EXPECT_FALSE(global.IsHealthy());
  const std::string report = global.GetUnhealthyReport().str();
  EXPECT_NE(report.find("Memory corruption detected " + location + "\nMemory dump of object:\n" + memdump),
            std::string::npos)
      << report;
  if (fields_changed) {
    EXPECT_NE(membackup, memdump);
    EXPECT_NE(report.find("Expected memory dump (from backup):\n" + membackup), std::string::npos) << report;
  } else {
    EXPECT_EQ(membackup, "(identical)");
    EXPECT_EQ(report.find("Expected memory dump"), std::string::npos) << report;
  }
}

TEST_F(PagePartSanityTest, ChangedTextBytesRaiseW012AndMarkTheApplicationUnhealthy) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate(kPage);
  const_cast<char*>(Text(*tree).GetText().c_str())[0] = 'T';
  const std::unique_ptr<GFatalExc> raised = Generate(*tree);
  ExpectCorruptionReported(raised.get(), *global_, false);
}

// Every marker's numbers count, the seventeenth's as much as the first's
// (the checksum reads them in chunks). The parameter is the changed marker.
class ChangedMarkerTest : public PagePartSanityTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ChangedMarkerTest, RaisesW012) {
  std::string references = "text";
  for (int i = 0; i < 17; ++i) references += " $v" + std::to_string(i);
  const std::unique_ptr<GPageTree> tree = PrepareTemplate(("<html>\n<zif>" + references + "<ztag/></zif>").c_str());
  const std::vector<GPartMarker>& markers = Text(*tree).GetMarkers();
  ASSERT_EQ(markers.size(), 17u);
  ++const_cast<GPartMarker&>(markers[GetParam()]).reference_length;
  const std::unique_ptr<GFatalExc> raised = Generate(*tree);
  ExpectCorruptionReported(raised.get(), *global_, false);
}

INSTANTIATE_TEST_SUITE_P(PagePartSanityTest, ChangedMarkerTest, ::testing::Values(0, 15, 16));

// A reference is evaluated from its own copy, which the check covers too.
TEST_F(PagePartSanityTest, AChangedReferenceCopyRaisesW012) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<html>\n<zif>text ${1}<ztag/></zif>");
  EXPECT_EQ(Generate(*tree), nullptr);
  const_cast<char*>(Text(*tree).GetMarkers()[0].expression.c_str())[0] = 'w';
  const std::unique_ptr<GFatalExc> raised = Generate(*tree);
  ExpectCorruptionReported(raised.get(), *global_, false);
}

// An empty text that gains characters counts as much as a changed one.
TEST_F(PagePartSanityTest, AnEmptyTextThatIsNoLongerEmptyRaisesW012) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate("<html>\n<zif>text ${1}<ztag/></zif>");
  const GPartMarker& marker = Text(*tree).GetMarkers()[0];
  ASSERT_TRUE(marker.suffix.IsEmpty());
  EXPECT_EQ(Generate(*tree), nullptr);
  const_cast<GPartMarker&>(marker).suffix = GStr("x");
  const std::unique_ptr<GFatalExc> raised = Generate(*tree);
  ExpectCorruptionReported(raised.get(), *global_, false);
}

TEST_F(PagePartSanityTest, AChangedFieldRaisesW012WithTheBackupDump) {
  const std::unique_ptr<GPageTree> tree = PrepareTemplate(kPage);
  Text(*tree).SetBeginLine(99);
  const std::unique_ptr<GFatalExc> raised = Generate(*tree);
  ExpectCorruptionReported(raised.get(), *global_, true);
}

}  // namespace
