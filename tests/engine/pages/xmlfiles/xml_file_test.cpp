// XML files in the object cache: the master built on demand and rebuilt
// after more than 10 clones, clones that are the caller's own, a load that
// fails, and a name the cache holds as another kind of object.
#include "engine/pages/xmlfiles/gxml_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/objects/translation/translation_table.h"
#include "platform/msxml/msxml_classes.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"

namespace {

std::string Attribute(const GFatalExc& error, const char* name) {
  const ErrorAttribute* attribute = error.GetError()->Attributes().Find(name);
  return attribute ? attribute->text.str() : "(none)";
}

// The error `work` raises; null (a failure) when it raises none.
template <class Work>
std::unique_ptr<GFatalExc> Raised(Work work) {
  try {
    work();
  } catch (GFatalExc* raised) {
    return std::unique_ptr<GFatalExc>(raised);
  }
  ADD_FAILURE() << "no error";
  return nullptr;
}

std::string Markup(IXMLDOMNode& node) {
  BSTR xml = nullptr;
  node.get_xml(&xml);
  std::string text = BstrToSystemText(xml);
  SysFreeString(xml);
  return text;
}

class XmlFileCache : public ObjectCacheTestBase {
 protected:
  XmlFileCache() {
    environment_.application_cache = &cache_;
    RegisterMsxmlClasses();
  }
  refptr<GXMLFile> Find(const char* name, const std::string& file, const char* language = nullptr) {
    return GXMLFile::Find(GStr(name), file.c_str(), language);
  }
};

TEST_F(XmlFileCache, TheMasterIsBuiltOnTheFirstCloneAndRebuiltAfterEleven) {
  const refptr<GXMLFile> file = Find("/a.xml", WriteSource("a.xml", "<a><b>1</b></a>", kStart));
  ASSERT_TRUE(file);
  refptr<GComObjInstance> first = file->GetClonedDOMDocument();
  const ComPtr<IXMLDOMDocument2> master = file->GetDOMDocument();
  EXPECT_EQ(file->GetCloneCount(), 0);
  for (int clone = 2; clone <= 12; ++clone) {
    file->GetClonedDOMDocument();
    EXPECT_EQ(file->GetDOMDocument().get(), master.get()) << "clone " << clone;
  }
  EXPECT_EQ(file->GetCloneCount(), 11);
  refptr<GComObjInstance> thirteenth = file->GetClonedDOMDocument();
  EXPECT_NE(file->GetDOMDocument().get(), master.get());
  EXPECT_EQ(file->GetCloneCount(), 0);
  EXPECT_EQ(Markup(*master), "<a><b>1</b></a>") << "a released master stays valid for its holders";

  // A clone is the caller's own: changing it leaves the master as it was.
  auto clone = ComPtr<IXMLDOMDocument2>::Attach(
      static_cast<IXMLDOMDocument2*>(thirteenth->QueryInterface(IID_IXMLDOMDocument2)));
  BSTR text = BstrFromSystemText("changed");
  clone->put_text(text);
  SysFreeString(text);
  EXPECT_EQ(Markup(*file->GetDOMDocument()), "<a><b>1</b></a>");
}

TEST_F(XmlFileCache, AFileThatDoesNotParseRaisesItsParseErrorWithTheName) {
  const refptr<GXMLFile> file = Find("/bad.xml", WriteSource("bad.xml", "<a>\n<b></a>", kStart));
  for (int attempt = 0; attempt < 2; ++attempt) {  // no master is kept, the error comes again
    const std::unique_ptr<GFatalExc> error = Raised([&] { file->GetDOMDocument(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetError()->GetCode().str(), "S028");
    EXPECT_EQ(Attribute(*error, "file"), "/bad.xml");
    EXPECT_EQ(Attribute(*error, "row"), "2");
    EXPECT_EQ(Attribute(*error, "srctext"), "<b></a>");
  }
}

TEST_F(XmlFileCache, ANameHeldAsAnotherKindOfObjectIsAFiletypeMismatch) {
  const std::string path = WriteSource("c.txt", "text", kStart);
  ASSERT_TRUE(GRawFile::Find(GStr("/c.txt"), path.c_str()));
  const std::unique_ptr<GFatalExc> error = Raised([&] { Find("/c.txt", path); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetError()->GetCode().str(), "Z004");
  EXPECT_EQ(Attribute(*error, "file"), "/c.txt");
  EXPECT_EQ(Attribute(*error, "type"), "XML");
}

TEST_F(XmlFileCache, AStylesheetFileGivesOneSharedTemplate) {
  const refptr<GXMLFile> file = Find(
      "/s.xsl", WriteSource("s.xsl",
                            "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                            "<xsl:template match='/'>x</xsl:template></xsl:stylesheet>",
                            kStart));
  const ComPtr<IXSLTemplate> compiled = file->GetXSLTemplate();
  ASSERT_TRUE(compiled);
  EXPECT_EQ(file->GetXSLTemplate().get(), compiled.get());
}

// Only a file with elements to translate becomes a user of the translation
// table (so that the table's changes reach it); a file without any never
// does, in any language.
TEST_F(XmlFileCache, OnlyAFileWithUidElementsUsesTheTranslationTable) {
  const refptr<cached::GCTranslation> table = new cached::GCTranslation("translation");
  environment_.translations = table.get();
  environment_.translations_on = true;
  auto users = [&] {
    std::string names;
    for (const refptr<CachedObject>& user : table->GetUsers()) names += user->GetName().str() + ";";
    return names;
  };

  const std::string plain = WriteSource("plain.xml", "<a><b>1</b></a>", kStart);
  ASSERT_TRUE(Find("/plain.xml", plain));
  const refptr<GXMLFile> plain_german = Find("/plain.xml", plain, "de");
  ASSERT_TRUE(plain_german);
  EXPECT_EQ(Markup(*plain_german->GetDOMDocument()), "<a><b>1</b></a>");
  EXPECT_EQ(users(), "");

  const std::string marked = WriteSource("marked.xml", "<a><b uid='hi'>Hi</b></a>", kStart);
  const refptr<GXMLFile> base = Find("/marked.xml", marked);
  ASSERT_TRUE(base);
  const refptr<GXMLFile> marked_german = Find("/marked.xml", marked, "de");
  ASSERT_TRUE(marked_german);
  table->FindNode(base->GetGuid().c_str(), "hi", "de", true)->FindAttribute("", true)->SetText(GStr("Hallo"));
  EXPECT_EQ(Markup(*marked_german->GetDOMDocument()), "<a><b uid=\"hi\">Hallo</b></a>");
  EXPECT_EQ(users(), marked_german->GetName().str() + ";");
}

}  // namespace
