// Module nodes on a whole engine in the test's process: the element a label
// path names, its template (its own, made absolute, or the registry's), the
// errors of a missing element or template with their attributes, the node
// rebuilt when the registry changes, and its system-information block.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/pages/modules/gczul_node.h"
#include "tests/engine/cli/engine_site.h"
#include "tests/fakes/raised_error.h"

namespace {

class ZulModule : public EngineSite {
 protected:
  ZulModule() {
    WritePage("_components.xml", "<components><template id=\"item\" src=\"/public/item.zml\"/></components>");
    WritePage("public/item.zml", "item ${request::instance.title}");
    WritePage("public/item2.zml", "item2 ${request::instance.title}");
    WritePage("public/m/list.zul",
              "<list>\n  <a id=\"a\">\n    <b id=\"b\" template=\"show.zml\" label=\"Bee\" title=\"B\"/>\n"
              "    <item id=\"c\" title=\"C\"/>\n    <orphan id=\"d\"/>\n  </a>\n</list>\n");
    WritePage("public/m/show.zml", "m/show ${request::instance.title}");
    Start();
  }

  refptr<GCZulNode> Node(const char* path) { return GCZulNode::Find(GStr(path), nullptr, nullptr); }
  // What the background thread's pass does for the registry: at the clock's
  // time, the registry's file is checked.
  void CheckTheRegistry() {
    Global().RefreshClock();
    Global().GetComponents()->Validate();
  }
};

TEST_F(ZulModule, TheLabelPathFindsTheNestedElementWithOrWithoutAQuery) {
  const refptr<GCZulNode> node = Node("/public/m/list.zul/a/b");
  ASSERT_TRUE(node);
  node->RethrowException();
  EXPECT_EQ(node->GetModulePath().str(), "/public/m/list.zul");
  EXPECT_EQ(node->GetLabel().str(), "a/b");
  EXPECT_EQ(node->GetTemplate().str(), "/public/m/show.zml") << "relative to the module's directory";
  ASSERT_TRUE(node->GetComponent());
  EXPECT_STREQ(node->GetComponent()->FindMember("title")->GetString(), "B");
  EXPECT_STREQ(node->GetComponent()->FindMember("_type")->GetString(), "b");
  EXPECT_EQ(Node("/public/m/list.zul/a/b?x=1").get(), node.get());
  EXPECT_EQ(Get("/public/m/list.zul/a/b?x=1").body, "m/show B");
}

TEST_F(ZulModule, AMissingElementIsH002AndOneWithoutTemplateH003) {
  const std::unique_ptr<GFatalExc> missing = CatchRaised([&] { Node("/public/m/list.zul/a/none")->RethrowException(); });
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetError()->GetCode().str(), "H002");
  EXPECT_EQ(RaisedAttr(*missing, "instance"), "a/none");
  EXPECT_EQ(RaisedAttr(*missing, "module"), "/public/m/list.zul");

  const std::unique_ptr<GFatalExc> untemplated = CatchRaised([&] { Node("/public/m/list.zul/a/d")->RethrowException(); });
  ASSERT_NE(untemplated, nullptr);
  EXPECT_EQ(untemplated->GetError()->GetCode().str(), "H003");
  EXPECT_EQ(RaisedAttr(*untemplated, "file"), "/public/m/list.zul");
  EXPECT_EQ(RaisedAttr(*untemplated, "line"), "5");
  EXPECT_EQ(RaisedAttr(*untemplated, "nodetype"), "orphan");
  EXPECT_EQ(Get("/public/m/list.zul/a/d").status_line, "HTTP/1.1 500 Missing Template");
}

TEST_F(ZulModule, ATemplateFromTheRegistryFollowsTheRegistrysFile) {
  EXPECT_EQ(Get("/public/m/list.zul/a/c").body, "item C");
  WritePage("_components.xml", "<components><template id=\"item\" src=\"/public/item2.zml\"/></components>", 0);
  Advance(CachedObject::kFileCheckSeconds + 1);
  CheckTheRegistry();
  EXPECT_EQ(Node("/public/m/list.zul/a/c")->GetTemplate().str(), "/public/item2.zml");
  EXPECT_EQ(Get("/public/m/list.zul/a/c").body, "item2 C");
}

// A node built while the registry cannot be read (an editor caught
// half-way through writing it) follows the registry once it is whole again.
TEST_F(ZulModule, ANodeBuiltWhileTheRegistryIsBrokenFollowsItsRepair) {
  WritePage("_components.xml", "", 0);
  Advance(CachedObject::kFileCheckSeconds + 1);
  CheckTheRegistry();
  EXPECT_NE(Get("/public/m/list.zul/a/c").body.find("must have exactly one top-level node"), std::string::npos);
  WritePage("_components.xml", "<components><template id=\"item\" src=\"/public/item2.zml\"/></components>", 0);
  Advance(CachedObject::kFileCheckSeconds + 1);
  CheckTheRegistry();
  EXPECT_EQ(Node("/public/m/list.zul/a/c")->GetTemplate().str(), "/public/item2.zml");
  EXPECT_EQ(Get("/public/m/list.zul/a/c").body, "item2 C");
}

TEST_F(ZulModule, TheSystemInformationPageShowsTheNode) {
  ASSERT_EQ(Get("/public/m/list.zul/a/b").status_line, "HTTP/1.1 200 OK");
  const CliAnswer page = Get("/sysinfo/cache/public/m/list.zul/a/b");
  EXPECT_EQ(page.status_line, "HTTP/1.1 200 OK") << page.body;
  EXPECT_NE(page.body.find("\nGCZulNode data:\n  Label   : Bee\n  Template: /public/m/show.zml\n  Instance : "),
            std::string::npos)
      << page.body;
  EXPECT_EQ(Get("/public/m/list.zul/a/none").status_line, "HTTP/1.1 404 Not Found");
  const CliAnswer missing = Get("/sysinfo/cache/public/m/list.zul/a/none");
  EXPECT_NE(missing.body.find("\nGCZulNode data:\n  Not found!\n--END--\n"), std::string::npos) << missing.body;
}

}  // namespace
