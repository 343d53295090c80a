// Views of an XML model per identity and language: translated and expanded
// copies that never change the plain model, the tables they depend on, and
// how changes of the model and of those tables reach them.
#include "tests/engine/objects/xmlmodels/xml_model_fixture.h"

namespace {

// A menu with an interface, an instance that overrides its colour and a label with a translatable
// text. Each element has its own line, so the renderings below show them as @2, @3 and @4.
constexpr char kMenu[] =
    "<ui>\n"
    "<iface id='btn' color='red'/>\n"
    "<instance id='b1' interface='btn' color='blue'/>\n"
    "<label uid='t1' text='Name'/>\n"
    "</ui>\n";

// Sets up identities and translations for the view tests, with one user and the menu file. The
// reference members are declared below the constructor but are initialised before its body runs,
// so the body may hand out their raw pointers; the members keep those objects alive for the whole
// test. Rights stay off until UseRights is called, which has to happen before a view is built, as
// the view records its tables while building.
class XmlUserModelTest : public XmlModelTest {
 protected:
  XmlUserModelTest() {
    environment_.identities_in_use = true;
    environment_.translations_on = true;
    environment_.identities = identities_.get();
    environment_.translations = translations_.get();
    xml_environment_.translations = translations_.get();
    xml_environment_.has_translation_table = true;
    user_ = identities_->Add(7, "anna");
    user_->SetRightsSet(GStr("hash"), GStr("B"));
    WriteXml("m.xml", kMenu);
  }

  // The application has the rights table; expansion asks `rights_` for the
  // access letters.
  void UseRights() {
    xml_environment_.has_rights_table = true;
    xml_environment_.objects["rights"] = rights_.get();
  }

  // Gives element "t1" of the plain model's file a text in `language`.
  void Translate(const char* language, const char* text) {
    // Translations are filed under the guid of the plain model, so the model has to be looked up
    // first. For example, Translate("de", "Vorname") sets the attribute "text" of element t1 for
    // German only.
    const GStr guid = XMLModel::Find("/m.xml", nullptr)->GetGuid();
    translations_->FindNode(guid.c_str(), "t1", language, true)->FindAttribute("text", true)->SetText(GStr(text));
  }

  refptr<FakeIdentity> identities_ = new FakeIdentity("ident", nullptr);
  refptr<FakeTranslation> translations_ = new FakeTranslation("translation");
  refptr<FakeRights> rights_ = new FakeRights("rights");
  refptr<IdentityNode> user_;
};

TEST_F(XmlUserModelTest, AViewIsTranslatedAndExpandedWhileTheModelStaysAsItIs) {
  Translate("de", "Vorname");
  refptr<XMLModel> german = XMLUserModel::Find("/m.xml", user_.get(), "de");
  // The view's name joins the user's rights set "B", the language and the file name. Users with
  // the same rights set and language therefore arrive at the same name.
  EXPECT_EQ(german->GetName().str(), "B.de@/m.xml");
  auto* view = dynamic_cast<XMLUserModel*>(german.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetIdentity(), user_.get()) << "the identity comes back out of the name";
  EXPECT_EQ(view->GetLanguage().str(), "de");
  // The instance becomes an iface that starts from the attributes of btn: id and color keep their
  // places but take the instance's values b1 and blue, and interface is added behind them. The
  // line stays 3, that of the instance.
  EXPECT_EQ(Rendered(*german),
            "ui@1{iface@2[id=btn color=red] iface@3[id=b1 color=blue interface=btn] label@4[uid=t1 text=Vorname]}");

  refptr<XMLModel> french = XMLUserModel::Find("/m.xml", user_.get(), "fr");
  // No French text was stored, so the label keeps the text of the file, while the expansion is the
  // same as in German.
  EXPECT_EQ(Rendered(*french),
            "ui@1{iface@2[id=btn color=red] iface@3[id=b1 color=blue interface=btn] label@4[uid=t1 text=Name]}");
  refptr<XMLModel> plain = XMLModel::Find("/m.xml", nullptr);
  // Checked after two views were built, so a view that worked on the shared tree instead of a copy
  // would show up here.
  EXPECT_EQ(Rendered(*plain),
            "ui@1{iface@2[id=btn color=red] instance@3[id=b1 interface=btn color=blue] label@4[uid=t1 text=Name]}")
      << "the model's own tree is never translated or expanded";
  EXPECT_EQ(view->GetBase().get(), plain.get());
}

TEST_F(XmlUserModelTest, WithoutIdentitiesAndTranslationsTheViewIsTheFileExpanded) {
  // The switches go off before the first Find because the name of the view depends on them:
  // without both there is no prefix and it equals the file name. Expansion does not depend on them
  // and still takes place.
  environment_.identities_in_use = false;
  environment_.translations_on = false;
  refptr<XMLModel> view = XMLUserModel::Find("/m.xml", user_.get(), "de");
  EXPECT_EQ(view->GetName().str(), "/m.xml");
  EXPECT_EQ(Rendered(*view),
            "ui@1{iface@2[id=btn color=red] iface@3[id=b1 color=blue interface=btn] label@4[uid=t1 text=Name]}");
}

TEST_F(XmlUserModelTest, TheViewDependsOnTheTablesItWasBuiltFrom) {
  UseRights();
  xml_environment_.has_group_members_table = true;
  refptr<XMLModel> view = XMLUserModel::Find("/m.xml", user_.get(), "de");
  // The file comes first, then the tables, one name to a line. The translation table is listed
  // because the menu has a node with a uid.
  EXPECT_EQ(view->GetUses().str(), "/m.xml\nrights\ngroup_members\ntranslation\n");

  WriteXml("plain.xml", "<ui><label text='no uid'/></ui>");
  refptr<XMLModel> untranslatable = XMLUserModel::Find("/plain.xml", user_.get(), "de");
  EXPECT_EQ(untranslatable->GetUses().str(), "/plain.xml\nrights\ngroup_members\n") << "nothing to translate: no translation";
}

TEST_F(XmlUserModelTest, ChangesOfTheModelRebuildAndChangesOfTheTablesExpire) {
  UseRights();
  rights_->modes["/m.xml"] = 'R';
  refptr<XMLModel> view = XMLUserModel::Find("/m.xml", user_.get(), "de");
  ASSERT_FALSE(view->IsDirty());

  WriteXml("m.xml", "<ui><label uid='t1' text='Neu'/></ui>", 0);
  // The new file is written before the model is dirtied, so that the next use loads the new
  // content.
  XMLModel::Find("/m.xml", nullptr)->SetDirty(true, false);
  EXPECT_TRUE(view->IsDirty()) << "the model's change reaches its view";
  EXPECT_EQ(Rendered(*XMLUserModel::Find("/m.xml", user_.get(), "de")), "ui@1{label@1[uid=t1 text=Neu]}");

  // No creator is passed here, so a result other than null means the rights object was already in
  // the cache.
  refptr<CachedObject> rights = dynamic_cast<CachedObject*>(cache_.GetObj("rights").get());
  ASSERT_NE(rights, nullptr) << "the view made the object it uses";
  // The rebuild left the view valid, so the expiry after the next step is due to the rights table
  // alone. A changed table expires the view, while a changed model makes it dirty.
  ASSERT_FALSE(view->IsExpired());
  rights->SetDirty(true, false);
  EXPECT_TRUE(view->IsExpired());
}

TEST_F(XmlUserModelTest, AMissingFileIsCopiedWithoutExpansion) {
  // The view takes over the missing tree and the stored error of the plain model instead of
  // raising in Find. The url in the error is the plain file name, without the prefix of the view.
  refptr<XMLModel> view = XMLUserModel::Find("/gone.xml", user_.get(), "de");
  EXPECT_EQ(view->GetTree(), nullptr);
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { view->RethrowException(); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised), "H015");
  EXPECT_EQ(RaisedAttr(*raised, "url"), "/gone.xml");
}

TEST_F(XmlUserModelTest, AnExpansionErrorPassesAndTheModelStaysWhole) {
  WriteXml("bad.xml", "<ui><instance interface='nowhere'/></ui>");
  // Unlike a missing file, an interface that does not exist raises out of Find itself.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { XMLUserModel::Find("/bad.xml", user_.get(), "de"); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(RaisedCode(*raised).substr(0, 1), "H");
  // The plain model still holds the unexpanded instance, as the expansion failed on the view's
  // copy.
  EXPECT_EQ(Rendered(*XMLModel::Find("/bad.xml", nullptr)), "ui@1{instance@1[interface=nowhere]}");
}

}  // namespace
