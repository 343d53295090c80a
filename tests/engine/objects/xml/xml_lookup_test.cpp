// Lookup in parsed trees: nodes by paths of ids, the paths of nodes (kept
// once computed), taking a node out of its parent, and walking children.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/objects/xml/xml_test_support.h"

namespace {

// A tree named as a model's cached object is.
class NamedTree : public XMLTree {
 public:
  NamedTree() : XMLTree(nullptr) {}
  GStr GetName() const override { return GStr("/models/m.zul"); }
};

class XmlLookupTest : public ErrorTestFixture {
 protected:
  void SetUp() override {
    tree_->SetRoot(std::make_unique<XMLNode>(tree_.get()));
    tree_->SetLineCount(1);
    tree_->GetRoot()->LoadText(
        "<page id='p'><form id='f'><field id='a'/><field id='B'/><note/><field id='a' second='1'/></form>"
        "<list><item id='i'/></list></page>");
  }
  // The rendering of the node `path` names from `from`: "(root)" for the
  // root, "(null)" for none.
  std::string Found(XMLNode* from, const char* path) {
    XMLNode* node = from->FindPath(path);
    if (node == tree_->GetRoot()) return "(root)";
    return node ? RenderNode(*node) : "(null)";
  }

  refptr<NamedTree> tree_ = new NamedTree();
};

TEST_F(XmlLookupTest, PathsOfIdsFindNodes) {
  XMLNode* root = tree_->GetRoot();
  XMLNode* form = root->GetChild(0)->GetChild(0);
  struct Case {
    XMLNode* from;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {root, nullptr, "(root)"},
      {root, "", "(root)"},
      {root, "/", "(root)"},
      {root, "p/f/a", "field@1[id=a]"},  // the first of two with the id
      {root, "/p/f/B", "field@1[id=B]"},
      {root, "p/f/b", "(null)"},  // ids compare exactly
      {root, "p/f/a/", "field@1[id=a]"},
      {form, "../f/a", "field@1[id=a]"},
      {form, "../..", "(root)"},
      {root, "..", "(null)"},       // a root has no parent
      {root, "p/list/i", "(null)"},  // a node without id breaks the chain
      {root, "p//f", "(null)"},      // an empty segment names no child
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.from, c.path), c.expected) << (c.path ? c.path : "(null path)");
}

TEST_F(XmlLookupTest, PathsExistAlongAnUnbrokenChainOfIds) {
  XMLNode* page = tree_->GetRoot()->GetChild(0);
  EXPECT_EQ(tree_->GetRoot()->GetPath(), "/models/m.zul");
  EXPECT_EQ(page->GetChild(0)->GetChild(1)->GetPath(), "/models/m.zul/p/f/B");
  EXPECT_EQ(page->GetChild(0)->GetChild(2)->GetPath(), "") << "no id";
  EXPECT_EQ(page->GetChild(1)->GetChild(0)->GetPath(), "") << "a parent without id";
  EXPECT_NO_THROW(tree_->GetRoot()->CheckSanityRecursive()) << "kept paths renew the records";
}

TEST_F(XmlLookupTest, ADetachedNodeLeavesItsParent) {
  XMLNode* form = tree_->GetRoot()->GetChild(0)->GetChild(0);
  std::unique_ptr<XMLNode> note = form->GetChild(2)->Detach();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetParent(), nullptr);
  EXPECT_EQ(RenderNode(*form), "form@1[id=f]{field@1[id=a] field@1[id=B] field@1[id=a second=1]}");
  EXPECT_NO_THROW(form->CheckSanity(nullptr));
  EXPECT_NO_THROW(note->CheckSanity(nullptr));
  EXPECT_EQ(note->Detach(), nullptr) << "a node without parent stays as it is";
}

TEST_F(XmlLookupTest, TheIteratorWalksChildrenOfATag) {
  const XMLNode* form = tree_->GetRoot()->GetChild(0)->GetChild(0);
  std::string walked;
  for (XMLNodeIter it(form, "field"); it.Current(); it.Next()) walked += RenderNode(*it.Current()) + ";";
  EXPECT_EQ(walked, "field@1[id=a];field@1[id=B];field@1[id=a second=1];");
  XMLNodeIter it(form, "note");
  EXPECT_EQ(it.Current(), form->GetChild(2));
  EXPECT_EQ(it.Next().Current(), nullptr);
  it.First();
  EXPECT_EQ(it.Current(), form->GetChild(0)) << "the filter dropped";
  EXPECT_EQ(it.Next().Next().Current(), form->GetChild(2));
  EXPECT_EQ(XMLNodeIter(nullptr).Current(), nullptr);
}

}  // namespace
