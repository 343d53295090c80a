// Trees of XML files and the plain XML model in the object cache: the
// single top-level element, copies, the serial form, stored load failures,
// the lookup by name and reloads.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/engine/objects/xmlmodels/xml_model_fixture.h"

namespace {

// A tree of `owner` loaded from the text of a file.
std::unique_ptr<GFatalExc> LoadFromText(XMLTree& tree, const std::string& text) {
  FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // Writing leaves the file position behind the text, so without going back to the start Load
  // would find nothing to read.
  std::rewind(file);
  // An error from Load becomes the return value instead of leaving the helper, so the temporary
  // file is closed on that path too and the caller can look at what the tree holds after a failed
  // load. Null means the text loaded.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree.Load(file); });
  std::fclose(file);
  return raised;
}

TEST(XmlTreeFile, OneTopLevelElementBecomesTheRoot) {
  struct Case {
    const char* text;
    const char* error;  // "" when it loads
    const char* root;   // the rendered root ("" for none)
  };
  const Case cases[] = {
      {"<?xml version='1.0'?>\n<!-- a -->\n<r a='1'>x<c/></r>\ntrailing text\n", "", "r@3[a=1]'x'{c@3}"},
      {"<!-- only a comment -->\n", "H017", ""},
      {"just text\n", "H017", ""},
      {"", "H017", ""},
      {"<a/>\n<b/>\n", "H017", "a@1"},
      {"<a><b></a>", "H004", ""},
  };
  for (const Case& c : cases) {
    // A failed load can leave a root behind, so each case starts with a tree of its own.
    refptr<XMLTree> tree = new XMLTree(nullptr);
    std::unique_ptr<GFatalExc> raised = LoadFromText(*tree, c.text);
    EXPECT_EQ(raised ? RaisedCode(*raised) : "", c.error) << c.text;
    EXPECT_EQ(tree->GetRoot() ? RenderNode(*tree->GetRoot()) : "", c.root) << c.text;
  }
  refptr<XMLTree> tree = new XMLTree(nullptr);
  ASSERT_EQ(LoadFromText(*tree, "<r>\n<a uid='x'/>\n<b uid=''/>\n</r>\n"), nullptr);
  // The text has four line ends, and counting starts at 1, which gives 5: the empty rest after the
  // last line end counts as a line.
  EXPECT_EQ(tree->GetLineCount(), 5) << "lines count from 1";
  // Two elements carry a uid, but the empty one does not make its element translatable.
  EXPECT_EQ(tree->GetTranslatableNodes(), 1);
  EXPECT_EQ(tree->GetRoot()->GetParent(), nullptr);
  EXPECT_NO_THROW(tree->GetRoot()->CheckSanityRecursive());
}

TEST(XmlTreeFile, ACloneIsADeepCopyWithTheSameOwnerAndCounts) {
  refptr<CachedObject> owner = new CachedObject("/m.xml", nullptr);
  refptr<XMLTree> tree = new XMLTree(owner.get());
  ASSERT_EQ(LoadFromText(*tree, "<r><a uid='t' v='1'/></r>"), nullptr);
  refptr<XMLTree> copy = tree->Clone();
  EXPECT_EQ(copy->GetOwner(), owner.get());
  EXPECT_EQ(copy->GetLineCount(), tree->GetLineCount());
  EXPECT_EQ(copy->GetTranslatableNodes(), 1);
  copy->GetRoot()->GetChild(0)->SetAttribute("v", "2");
  // Changing an attribute leaves the node's sanity records out of date. They are renewed here so
  // that the copy is a consistent tree again; the change to the original further down skips this
  // step on purpose.
  copy->GetRoot()->UpdateSanity();
  // The original still shows v=1 after the copy changed to v=2, which shows that nodes and
  // attributes are not shared.
  EXPECT_EQ(RenderNode(*tree->GetRoot()), "r@1{a@1[uid=t v=1]}");
  EXPECT_EQ(RenderNode(*copy->GetRoot()), "r@1{a@1[uid=t v=2]}");
  // The nodes of the copy must point to the tree they now belong to, not to the one they were
  // copied from.
  EXPECT_EQ(copy->GetRoot()->GetTree(), copy.get());

  tree->GetRoot()->GetChild(0)->SetAttribute("v", "3");  // without renewing the records
  // Clone checks the records before it hands out a copy, so the attribute changed without
  // UpdateSanity raises an error instead of spreading.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { tree->Clone(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W012") << "a corrupted tree is never copied";
}

TEST(XmlTreeFile, SerialFormRoundTripAndItsMarkers) {
  refptr<XMLTree> tree = new XMLTree(nullptr);
  ASSERT_EQ(LoadFromText(*tree, "<r>\n<a uid='t'>x</a>\n</r>"), nullptr);
  std::ostringstream out;
  tree->Write(out);
  // The serial form opens with the line count 3, a slash, the number of translatable nodes 1 and
  // the marker L; the tree's content follows. Two line ends in the text make three lines.
  EXPECT_EQ(out.str().substr(0, 4), "3/1L");
  refptr<XMLTree> read = new XMLTree(nullptr);
  std::istringstream in(out.str());
  read->Read(in);
  EXPECT_EQ(read->GetLineCount(), 3);
  EXPECT_EQ(read->GetTranslatableNodes(), 1);
  EXPECT_EQ(RenderNode(*read->GetRoot()), RenderNode(*tree->GetRoot()));

  // The first four characters are replaced by a header without the slash part, and the blanks
  // around the 7 are accepted. Reading into the tree that already holds a count of 1 also shows
  // that Read resets it to 0.
  std::istringstream without_count(" 7 L" + out.str().substr(4));
  read->Read(without_count);
  EXPECT_EQ(read->GetLineCount(), 7);
  EXPECT_EQ(read->GetTranslatableNodes(), 0) << "a tree part without '/' has no translatable nodes";

  // Both counts are valid here, so the error can only come from the marker, and its message names
  // the expected and the found character.
  std::istringstream wrong("3/1X" + out.str().substr(4));
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { read->Read(wrong); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "C005");
  EXPECT_EQ(raised->GetError()->GetDebugInfo().str(), "XMLTree::Read: Expected 'L' got 'X'");
}

TEST_F(XmlModelTest, AFileLoadsOnFirstUseAndAgainWhenItChanges) {
  WriteXml("m.xml", "<r v='1'/>");
  refptr<XMLModel> model = XMLModel::Find("/m.xml", nullptr);
  EXPECT_EQ(model->GetFilePath().str(), environment_.source + "/m.xml");
  EXPECT_EQ(Rendered(*model), "r@1[v=1]");
  // The reference keeps the first tree alive past the reload. A reload puts a new tree into the
  // model and does not alter the old one, so a reader in the middle of a tree is not disturbed.
  const refptr<XMLTree> held = model->GetTree();
  // The first version was dated three hours back and this one is dated now, so the file time
  // differs as well as the content.
  WriteXml("m.xml", "<r v='2'/>", 0);
  // The clock has to move by the check interval before Find looks at the file again.
  Advance(CachedObject::kFileCheckSeconds);
  EXPECT_EQ(Rendered(*XMLModel::Find("/m.xml", nullptr)), "r@1[v=2]");
  EXPECT_EQ(RenderNode(*held->GetRoot()), "r@1[v=1]") << "a reader keeps the tree it got";
}

TEST_F(XmlModelTest, AMissingFileStoresNotFoundForEveryUse) {
  refptr<XMLModel> model = XMLModel::Find("/docs/missing.xml", nullptr);
  // Find does not raise for a missing file. It returns a model without a tree that stores the
  // error, and RethrowException raises it on demand.
  EXPECT_EQ(model->GetTree(), nullptr);
  // The second round shows that raising the stored error does not use it up.
  for (int use = 0; use < 2; ++use) {
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { model->RethrowException(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(RaisedCode(*raised), "H015");
    EXPECT_EQ(RaisedAttr(*raised, "url"), "/docs/missing.xml");
    EXPECT_NE(RaisedAttr(*raised, "description").find("(2)"), std::string::npos) << RaisedAttr(*raised, "description");
  }
  // The name climbs out of the source directory and ends in the same code as a file that does not
  // exist.
  std::unique_ptr<GFatalExc> unsafe = CatchRaised([] { XMLModel::Find("/../etc/passwd.xml", nullptr)->RethrowException(); });
  ASSERT_NE(unsafe, nullptr);
  EXPECT_EQ(RaisedCode(*unsafe), "H015") << "no file outside the source directory";
}

TEST_F(XmlModelTest, ANameInAnotherCaseFindsTheFileWithoutCachingNotFound) {
  std::filesystem::create_directories(environment_.source + "/Menu");
  WriteXml("Menu/Index.xml", "<m/>");
  refptr<XMLModel> model = XMLModel::Find("/MENU/INDEX.xml", nullptr);
  EXPECT_EQ(Rendered(*model), "m@1");
  // The first reference is still held, so equal pointers really mean one cached object and not a
  // reused address.
  EXPECT_EQ(model.get(), XMLModel::Find("/menu/index.xml", nullptr).get()) << "one object per lower-case name";
}

TEST_F(XmlModelTest, ANameCachedAsAnotherKindIsRefused) {
  // A plain object now occupies the name, so Find meets a cached entry that is not an XML model
  // and must raise an error rather than return it.
  cache_.GetObj("/plain.xml", &CachedObject::Create);
  std::unique_ptr<GFatalExc> raised = CatchRaised([] { XMLModel::Find("/plain.xml", nullptr); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "Z004");
  EXPECT_EQ(RaisedAttr(*raised, "file"), "/plain.xml");
  EXPECT_EQ(RaisedAttr(*raised, "type"), "ZUL");
}

TEST_F(XmlModelTest, TheUserIsRecordedAndDirtyingReachesIt) {
  WriteXml("m.xml", "<r/>");
  refptr<CachedObject> user = dynamic_cast<CachedObject*>(cache_.GetObj("/page.zml", &CachedObject::Create).get());
  refptr<XMLModel> model = XMLModel::Find("/m.xml", user.get());
  ASSERT_EQ(model->GetUsers().size(), 1u);
  // The user is made valid first, so that the expiry seen below can only come from dirtying the
  // model.
  user->Validate();
  EXPECT_FALSE(user->IsExpired());
  model->SetDirty(true, true);
  EXPECT_TRUE(model->IsDirty());
  EXPECT_TRUE(user->IsExpired()) << "a plain user only expires";
  EXPECT_FALSE(user->IsDirty());
}

TEST_F(XmlModelTest, SerialRoundTripAndAModelFromADataFileKeepsItsTree) {
  WriteXml("m.xml", "<r>\n<a uid='t'/>\n</r>");
  refptr<XMLModel> model = XMLModel::Find("/m.xml", nullptr);
  std::ostringstream out;
  model->Write(out);
  std::istringstream in(out.str());
  refptr<XMLModel> read = XMLModel::ReadNew(in);
  EXPECT_EQ(read->GetName().str(), "/m.xml");
  // The path is not restored from the serial form, which is what cuts the read model off from the
  // file.
  EXPECT_EQ(read->GetFilePath().str(), "");
  EXPECT_EQ(Rendered(*read), "r@1{a@2[uid=t]}");
  EXPECT_EQ(read->GetTree()->GetTranslatableNodes(), 1);
  // Dirtying and validating would normally lead to a reload. Without a path the tree must stay,
  // and no load failure may be stored.
  read->SetDirty(false, false);
  read->Validate();
  EXPECT_EQ(Rendered(*read), "r@1{a@2[uid=t]}") << "no file to reload from";
  EXPECT_FALSE(read->HasException());

  refptr<XMLModel> missing = XMLModel::Find("/none.xml", nullptr);
  std::ostringstream nothing;
  // The failed load left this model without a tree, and Write raises an error instead of producing
  // a record that could not be read back.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { missing->Write(nothing); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "W001") << "no tree to write";
}

}  // namespace
