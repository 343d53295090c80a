// List values of subtrees ("xml2list", the zul tag), and the translation of
// trees from a translation table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/objects/cache/cached_object.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/objects/xml/xml_test_support.h"

namespace {

// Turns parsed trees into nested list values with ToHash and replaces texts in trees with
// Translate, comparing the outcomes as strings. The list tests need only a parsed tree. The
// translation tests derive from this fixture, install an environment that hands out a
// TestTranslations table, and give their trees an owner whose guid forms part of the lookup key.
class XmlToHashTest : public ErrorTestFixture {};

TEST_F(XmlToHashTest, ElementsBecomeListsUnderTheirIds) {
  // The id '9' becomes the name "#9" and 'Mixed' becomes "mixed", while the id items keep the
  // written value. The attribute _type='own' takes the place of the tag name at the front of the
  // list.
  refptr<XMLInternalTree> tree =
      ParseText("<a id='x' k='v' _type='own'>\nbody<b/><c id='9'/><d id='Mixed'/></a>\n<e>\n</e>");
  EXPECT_EQ(TopLevelList(*tree),
            "{x={_type=own,id=x,k=v,_body=body,_location=:1,_subs={{_type=b,_location=:2},#9={_type=c,id=9,"
            "_location=:2},mixed={_type=d,id=Mixed,_location=:2}}},{_type=e,_location=:3}}")
      << "an attribute replaces an item of its name in place; an empty text and no children give no items";
}

TEST_F(XmlToHashTest, DuplicateIdsAreS007) {
  refptr<XMLInternalTree> tree = ParseText("<a id='7'/>\n<b id='7'/>");
  ZenItem list;
  list.SetList();
  tree->GetRoot()->GetChild(0)->ToHash(list);
  // Both elements go into the same list, since ids collide only within one list; the first call
  // stays outside CatchRaised because only the second may raise.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->GetRoot()->GetChild(1)->ToHash(list); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "S007");
  EXPECT_EQ(RaisedAttr(*raised, "id"), "#7");
  EXPECT_EQ(RaisedAttr(*raised, "line"), "2");
  EXPECT_EQ(dynamic_cast<GHttpExc*>(raised.get()), nullptr) << "a GFatalExc";
  EXPECT_EQ(CatchRaised([] { TopLevelList(*ParseText("<a id=''/><b id=''/>")); }), nullptr)
      << "empty ids are no ids";
}

TEST_F(XmlToHashTest, NestingIsLimitedTo256Elements) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += "<e>";
  for (int i = 0; i < 256; ++i) text += "</e>";
  refptr<XMLInternalTree> tree = ParseText(text.c_str());
  EXPECT_NO_THROW(TopLevelList(*tree));
  // The parser refuses a text nested this deep, so the element one past the limit is attached by
  // hand to the innermost node.
  XMLNode* deepest = tree->GetRoot();
  while (deepest->GetChildCount() > 0) deepest = deepest->GetChild(0);
  deepest->AppendChild(std::make_unique<XMLNode>(deepest, GStr("e")));
  // Renews the records after the change; a node altered without this raises W012, as the next test
  // shows, and the depth limit would not be what is tested.
  tree->GetRoot()->UpdateSanity();
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { TopLevelList(*tree); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W013");
  EXPECT_EQ(RaisedAttr(*raised, "limit"), "256");
}

TEST_F(XmlToHashTest, AChangedNodeIsCaughtBeforeUse) {
  refptr<XMLInternalTree> tree = ParseText("<a><b x='1'/></a>");
  XMLNode& b = *tree->GetRoot()->GetChild(0)->GetChild(0);
  b.SetAttribute("x", "2");  // without renewing the records
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { TopLevelList(*tree); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W012");
  EXPECT_NE(RaisedAttr(*raised, "location").find("members of object"), std::string::npos);
  // The location leads from the changed node to its parent, naming the parent's tag, the tree and
  // the line.
  EXPECT_NE(RaisedAttr(*raised, "location").find("in child part to tag 'a' in [a string] on line 1"), std::string::npos)
      << RaisedAttr(*raised, "location");
}

// A translation table of the texts a test lists by "guid/uid.language" and
// attribute name ("" for the element's text).
class TestTranslations : public FakeCachedObject<GCTranslation> {
 public:
  class Node : public TranslationNode {
   public:
    // Gives null for a name without a listed text, which leaves the node's own text in place.
    refptr<TranslationAttribute> FindAttribute(const char* name, bool) override {
      const auto found = texts.find(name);
      return found == texts.end() ? nullptr : new TranslationAttribute(GStr(found->second.c_str()), true);
    }
    int32_t GetLine() const override { return 0; }
    void SetLine(int32_t) override {}
    GStr GetTag() const override { return GStr(); }
    void SetTag(const GStr&) override {}
    std::map<std::string, std::string> texts;
  };
  TestTranslations() : FakeCachedObject("translation") {}
  void SetDatabase(bool) override {}
  // Logs each request, found or not, so a test can also prove that no lookup took place. A null
  // language is logged as "(null)" but looked up as an empty one, so "pages/m.zul/t1.de" does not
  // match it.
  refptr<TranslationNode> FindNode(const char* guid, const char* uid, const char* language, bool) override {
    asked.push_back(std::string(guid) + "/" + uid + "." + (language ? language : "(null)"));
    const auto found = nodes.find(std::string(guid) + "/" + uid + "." + (language ? language : ""));
    return found == nodes.end() ? nullptr : found->second;
  }
  void Add(const std::string& key, const std::string& attribute, const std::string& text) {
    // The first text for a key creates its node; later ones join it, as "label" and "" do under
    // t1.
    if (!nodes[key]) nodes[key] = new Node();
    nodes[key]->texts[attribute] = text;
  }
  std::map<std::string, refptr<Node>> nodes;
  std::vector<std::string> asked;
};

class XmlTranslationTest : public XmlToHashTest {
 protected:
  XmlTranslationTest() {
    // Together with a node's uid and the language this makes the key: "pages/m.zul", "t1" and "de"
    // give "pages/m.zul/t1.de".
    owner_->SetGuid("pages/m.zul");
    table_->Add("pages/m.zul/t1.de", "label", "Name");
    table_->Add("pages/m.zul/t1.de", "", "Vorname");
    // Lists a title only, while the element with uid t2 has just a label, so a found node must
    // still change nothing there.
    table_->Add("pages/m.zul/t2.de", "title", "Alter");
    environment_.translations = table_.get();
  }

  refptr<TestTranslations> table_ = new TestTranslations();
  refptr<CachedObject> owner_ = new CachedObject("/m.zul", nullptr);
  TestXmlEnvironment environment_;
  // Declared after `environment_` so that it is built later and destroyed earlier, and the
  // installed environment outlives its installation.
  ScopedXmlEnvironment use_environment_{environment_};
};

TEST_F(XmlTranslationTest, NodesWithAUidTakeTheirTextsFromTheTable) {
  refptr<XMLTree> tree = OwnedTree(owner_.get(),
                                   "<f uid='t1' label='name' other='kept'>first name<g uid='t2' label='age'/>"
                                   "<h label='none'/><k uid='unknown' label='x'/></f>");
  refptr<XMLTree> copy = new XMLTree(owner_.get());
  // Copied before the translation; changing a shared value in place would show up in this tree as
  // well.
  copy->SetRoot(std::make_unique<XMLNode>(*tree->GetRoot(), nullptr, copy.get()));
  tree->Translate("de");
  EXPECT_EQ(RenderRoot(*tree->GetRoot()),
            "f@1[uid=t1 label=Name other=kept]'Vorname'{g@1[uid=t2 label=age] h@1[label=none] k@1[uid=unknown label=x]}")
      << "only texts the node has, only nodes with a uid the table knows";
  EXPECT_EQ(RenderRoot(*copy->GetRoot()), "f@1[uid=t1 label=name other=kept]'first name'{g@1[uid=t2 label=age] "
                                          "h@1[label=none] k@1[uid=unknown label=x]}")
      << "a copy sharing the values keeps its own";
  EXPECT_NO_THROW(tree->GetRoot()->CheckSanityRecursive());
}

TEST_F(XmlTranslationTest, ATreeWithoutTranslatableNodesIsNotLookedUp) {
  refptr<XMLTree> tree = OwnedTree(owner_.get(), "<f label='name'/>");
  tree->Translate(nullptr);
  EXPECT_TRUE(table_->asked.empty());
  // The counterpart to the tree above: one uid is enough to cause a lookup, even though the table
  // has no text for it without a language.
  refptr<XMLTree> translatable = OwnedTree(owner_.get(), "<f uid='t1'/>");
  translatable->Translate(nullptr);
  EXPECT_EQ(table_->asked, std::vector<std::string>{"pages/m.zul/t1.(null)"}) << "no language: the request's";
}

}  // namespace
