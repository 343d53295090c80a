// Instance expansion: copies of interfaces with the instance's data laid
// over them, the reference errors, the refusal of references that would
// expand without end (ancestors, interfaces naming each other), the limit
// of copied nodes, and access letters from the rights.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "engine/foundation/sync/gmutex.h"
#include "engine/objects/cache/cached_object.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/objects/xml/xml_test_support.h"

namespace {

// Parses small documents, expands their instances and compares the rendered tree or the raised
// error with what is expected. The environment installed by the fixture supplies the objects and
// the rights table that expansion asks for. Most tests here expand with identity 0, which leaves
// access letters out; the derived fixture adds rights and expands with identity 5. Trees are
// parsed anew for each case, because a node expands only once.
class XmlExpandTest : public ErrorTestFixture {
 protected:
  // The raised error of expanding `text`; the tree stays whole and checked.
  std::unique_ptr<GFatalExc> ExpansionError(const char* text) {
    refptr<XMLInternalTree> tree = ParseText(text);
    // Only the expansion is caught: a sanity error below is a test failure, not a result. The
    // check runs after a failed expansion too, so an error must not leave the tree half changed.
    // The result is null when nothing was raised.
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->ExpandInstances(0); });
    EXPECT_NO_THROW(tree->GetRoot()->CheckSanityRecursive()) << text;
    return raised;
  }

  // Declared before the scope that refers to it, so it is built first and destroyed last.
  TestXmlEnvironment environment_;
  ScopedXmlEnvironment use_environment_{environment_};
};

TEST_F(XmlExpandTest, AnInstanceBecomesACopyOfItsInterfaceWithItsOwnDataOnTop) {
  refptr<XMLInternalTree> tree = ParseText(
      "<ui>\n"
      "<iface id='btn' kind='button' color='red'><label id='l'>OK</label><icon id='i' src='a.png'/></iface>\n"
      "<instance id='b1' interface='btn' color='blue'>\n<label id='l'>Cancel</label></instance>\n"
      "<instance note='no interface'/>\n"
      "</ui>");
  EXPECT_TRUE(tree->GetRoot()->ExpandInstances(0, nullptr));
  // The parser's root stands above the document, so the document's own element is its first child.
  const XMLNode& ui = *tree->GetRoot()->GetChild(0);
  EXPECT_EQ(RenderNode(*ui.GetChild(1)),
            "iface@3[id=b1 kind=button color=blue interface=btn]{label@4[id=l]'Cancel' icon@2[id=i src=a.png]}")
      << "the interface's tag, the instance's line, the instance's values winning in place";
  EXPECT_EQ(RenderNode(*ui.GetChild(0)), "iface@2[id=btn kind=button color=red]{label@2[id=l]'OK' icon@2[id=i src=a.png]}")
      << "the interface itself unchanged";
  EXPECT_EQ(RenderNode(*ui.GetChild(2)), "instance@5[note=no interface]") << "no interface: left as it is";
  EXPECT_TRUE(ui.GetChild(1)->IsExpanded());
  EXPECT_NO_THROW(tree->GetRoot()->CheckSanityRecursive());
  EXPECT_FALSE(tree->GetRoot()->ExpandInstances(0, nullptr)) << "once per node";
}

TEST_F(XmlExpandTest, InstancesInsideInterfacesAndRelativeReferences) {
  // A reference is a path of ids that starts at the instance's parent: inside "derived", "../base"
  // goes up to "lib" and down to "base". The outer instance copies "derived", which holds an
  // instance itself, so the copy must come out with that one expanded too, with v=2.
  refptr<XMLInternalTree> tree = ParseText(
      "<r><lib id='lib'><base id='base' v='1'/><derived id='d'><instance interface='../base' v='2'/></derived></lib>"
      "<instance interface='lib/d'/></r>");
  tree->ExpandInstances(0);
  EXPECT_EQ(RenderNode(*tree->GetRoot()->GetChild(0)->GetChild(1)),
            "derived@1[id=d interface=lib/d]{base@1[id=base v=2 interface=../base]}");
}

TEST_F(XmlExpandTest, ReferenceErrorsNameTheInstanceAndTheTreeKeepsIt) {
  struct Case {
    const char* name;
    const char* text;
    const char* code;
    std::map<std::string, std::string> attributes;
  };
  const Case cases[] = {
      {"an absolute reference", "<r><i id='x'/>\n<instance interface='/x'/></r>", "H026",
       {{"instance", "/x"}, {"line", "2"}, {"file", "[a string]"}}},
      {"a reference to nothing", "<r><instance interface='nope'/></r>", "H013", {{"interface", "nope"}}},
      {"the instance itself", "<r><instance id='me' interface='me'/></r>", "H014", {{"instance", "me"}}},
      {"the parent through \"..\"", "<r><s id='s'><instance interface='..'/></s></r>", "H014", {{"instance", ".."}}},
      {"the parent through \"\"", "<r><instance interface=''/></r>", "H014", {{"instance", ""}}},
      {"an ancestor further up", "<r id='r'><s id='s'><instance interface='../..'/></s></r>", "H014",
       {{"instance", "../.."}}},
      {"two interfaces naming each other",
       "<r><a id='a'><instance interface='../b'/></a><b id='b'><instance interface='../a'/></b></r>", "H014",
       {{"instance", "../a"}}},
      {"a child of the instance without id", "<r><i id='x'><c id='c'/></i><instance interface='x'>\n<c/></instance></r>",
       "H010", {{"arg", "id"}, {"tagname", "c"}, {"line", "2"}}},
      {"a child naming nothing", "<r><i id='x'><c id='c'/></i><instance interface='x'><c id='zz'/></instance></r>",
       "H011", {{"id", "zz"}}},
      {"a child of another tag", "<r><i id='x'><c id='c'/></i><instance interface='x'><d id='c'/></instance></r>",
       "H012", {{"type1", "c"}, {"type2", "d"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<GFatalExc> raised = ExpansionError(c.text);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(RaisedCode(*raised), c.code);
    // Reference errors must also be of the HTTP error class, whatever their code.
    EXPECT_NE(dynamic_cast<GHttpExc*>(raised.get()), nullptr);
    for (const auto& [name, text] : c.attributes) EXPECT_EQ(RaisedAttr(*raised, name.c_str()), text) << name;
  }
  // ExpansionError keeps its tree to itself, so this parses one again to look at it after the
  // failure.
  refptr<XMLInternalTree> tree = ParseText("<r><instance interface='nope'/></r>");
  EXPECT_NE(CatchRaised([&] { tree->ExpandInstances(0); }), nullptr);
  EXPECT_EQ(RenderRoot(*tree->GetRoot()), "r@1{instance@1[interface=nope]}") << "the instance stays";
}

// Interfaces made of ten instances of the one before ask for a million
// nodes from a few hundred bytes.
TEST_F(XmlExpandTest, OneExpansionCopiesAtMost100000Nodes) {
  // Each level is one node over ten copies of the level below. Expanded, i0 has 2 nodes, i1 has 1
  // + 10 * 2 = 21, i4 has 21111 and i5 has 211111, so i5 alone passes the limit.
  std::string text = "<r><i0 id='i0'><x/></i0>";
  for (int level = 1; level <= 6; ++level) {
    text += "<i" + std::to_string(level) + " id='i" + std::to_string(level) + "'>";
    for (int copy = 0; copy < 10; ++copy) text += "<instance interface='../i" + std::to_string(level - 1) + "'/>";
    text += "</i" + std::to_string(level) + ">";
  }
  text += "</r>";
  std::unique_ptr<GFatalExc> raised = ExpansionError(text.c_str());
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W013");
  EXPECT_EQ(RaisedAttr(*raised, "limit"), "100000");
  EXPECT_EQ(RaisedAttr(*raised, "location"), "[a string]:1");

  // Cuts the text at the opening tag of i5 and closes the document again. Instances begin with
  // "<instance", so the search cannot stop at one of them. Levels 0 to 4 remain, which stay below
  // the limit together.
  text.replace(text.find("<i5"), std::string::npos, "</r>");
  EXPECT_EQ(ExpansionError(text.c_str()), nullptr) << "a hundred thousand nodes are fine";
}

TEST_F(XmlExpandTest, ATreeAsDeepAsTheParserTakesExpands) {
  std::string text;
  // There is no instance in this text: the test is that the walk through 256 nested nodes, and the
  // sanity check after it, get to the bottom without an error.
  for (int i = 0; i < 256; ++i) text += "<e>";
  for (int i = 0; i < 256; ++i) text += "</e>";
  EXPECT_EQ(ExpansionError(text.c_str()), nullptr);
}

// Adds a rights object with fixed modes by path, and a tree whose paths match them. A node's path
// is its owner's name followed by the ids down to it, such as "/m.zul/form/name".
class XmlExpandRightsTest : public XmlExpandTest {
 protected:
  XmlExpandRightsTest() {
    // The form, the age and the admin's child have no entry on purpose: their letters must come
    // from above. The members declared below are already built when this body runs.
    rights_->modes = {{"/m.zul", 'R'}, {"/m.zul/form/name", 'W'}, {"/m.zul/admin", 'D'}};
    environment_.objects["rights"] = rights_.get();
    environment_.has_rights_table = true;
  }
  refptr<XMLTree> Model() {
    // The owner's name begins each path looked up, so it has to agree with the keys of the modes.
    return OwnedTree(owner_.get(), "<form id='form'><name id='name'/><age id='age'/></form>"
                                   "<admin id='admin'><x id='x'/></admin><plain/>");
  }
  // Each node's access letter, in document order.
  static std::string Letters(const XMLNode& node) {
    std::string letters(1, node.GetAccess());
    for (int i = 0; i < node.GetChildCount(); ++i) letters += Letters(*node.GetChild(i));
    return letters;
  }

  refptr<FakeRights> rights_ = new FakeRights("rights");
  refptr<CachedObject> owner_ = new CachedObject("/m.zul", nullptr);
};

TEST_F(XmlExpandRightsTest, AnIdentitysLettersComeFromTheRightsAndPassDown) {
  refptr<XMLTree> tree = Model();
  // Any identity but 0 asks for letters. The root's R passes to the form and on to age, while name
  // has its own W. Admin's D passes to x, and plain, without an id, takes the root's R.
  tree->ExpandInstances(5);
  // root, form, name, age, admin, x, plain
  EXPECT_EQ(Letters(*tree->GetRoot()), "RRWRDDR");
  // The list has no entry for admin or for x below it, although both are still in the tree with
  // their letters.
  EXPECT_EQ(TopLevelList(*tree),
            "{form={_type=form,_access_type=R,id=form,_location=/m.zul:1,_subs={name={_type=name,_access_type=W,id=name,"
            "_location=/m.zul:1},age={_type=age,_access_type=R,id=age,_location=/m.zul:1}}},"
            "{_type=plain,_access_type=R,_location=/m.zul:1}}")
      << "'D' hides a node and its subtree";
}

TEST_F(XmlExpandRightsTest, WithoutIdentityOrRightsTableNoLetterIsSet) {
  refptr<XMLTree> anonymous = Model();
  anonymous->ExpandInstances(0);
  // A blank is the letter of a node whose access was not set, one for each of the seven nodes.
  EXPECT_EQ(Letters(*anonymous->GetRoot()), "       ");
  // Now the identity is given and the table is missing, so each condition is tested alone. The
  // tree is a new one, since the first has been expanded.
  environment_.has_rights_table = false;
  refptr<XMLTree> no_table = Model();
  no_table->ExpandInstances(5);
  EXPECT_EQ(Letters(*no_table->GetRoot()), "       ");
}

TEST_F(XmlExpandRightsTest, ARightsObjectOfAnotherClassIsAFailedCheck) {
  // An object is found under the name but is not a rights object, so the expansion must stop with
  // a failed check instead of going on without letters.
  environment_.objects["rights"] = new FakeCacheObj("rights");
  refptr<XMLTree> tree = Model();
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->ExpandInstances(5); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W001");
  EXPECT_EQ(RaisedAttr(*raised, "expr"), "gcr!=NULL");
}

TEST_F(XmlExpandRightsTest, ABusyTreeRaisesW002) {
  refptr<XMLTree> tree = Model();
  // With no waiting time, a mutex held elsewhere is reported at once instead of holding up the
  // test.
  tree->SetMutexWait(0);
  std::unique_ptr<GFatalExc> raised;
  std::thread holder([&] {
    // Locks and expands in one thread, so the expansion takes a mutex its own thread already
    // holds.
    GMutex::GLock lock(tree->GetMutex(), 1000);
    raised = CatchRaised([&] { tree->ExpandInstances(5); });
  });
  // The join comes before the result is read and before this thread takes the lock, so the two
  // threads never compete.
  holder.join();
  // The same thread may take the mutex again; another thread may not.
  EXPECT_EQ(raised, nullptr);
  GMutex::GLock held(tree->GetMutex(), 1000);
  // The tree is expanded by now, but the call still has to take the mutex before it can find that
  // out, so it fails while this thread holds it.
  std::thread other([&] { raised = CatchRaised([&] { tree->ExpandInstances(5); }); });
  other.join();
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W002");
  EXPECT_EQ(RaisedAttr(*raised, "location"), "xmlmodel:202");
}

}  // namespace
