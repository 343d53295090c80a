// An XML file's page among the cache pages: after the static file's part,
// what the file holds in memory (translatable elements, master, template,
// clones), each line only when there is something to say.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/request/ghttp_request.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/pages/xmlfiles/gxml_file.h"
#include "platform/msxml/msxml_classes.h"
#include "tests/engine/core/request/request_test_fixture.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"

namespace {

class XmlFileDisplay : public RequestTest {
 protected:
  void SetUp() override {
    environment_.source = dir_ / "src";
    std::filesystem::create_directories(environment_.source);
    environment_.application_cache = &cache_;
    RegisterMsxmlClasses();
    StartWith();
  }

  refptr<GXMLFile> Find(const char* name, const std::string& bytes) {
    const std::string path = dir_.Write(std::string("src") + name, bytes);
    return GXMLFile::Find(GStr(name), path.c_str(), nullptr);
  }
  // The file's block after the static file's: from "\nGXMLFile data:\n" on.
  std::string Block(GXMLFile& file) {
    EcbTestHost host("GET", "/sysinfo/cache.txt", "");
    host.SetVariable("URL", "/app");
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    const std::string page = file.Display(*NewRequest(host)).str();
    const size_t raw = page.find("\nGRawFile data:\n");
    const size_t own = page.find("\nGXMLFile data:\n");
    EXPECT_NE(raw, std::string::npos) << page;
    EXPECT_LT(raw, own) << page;
    return own == std::string::npos ? page : page.substr(own);
  }

  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
  EngineCache cache_;
};

TEST_F(XmlFileDisplay, ShowsOnlyWhatTheFileHolds) {
  const refptr<GXMLFile> file = Find("/news.xml", "<news><t uid='a'>A</t><t uid='b'>B</t><t>C</t></news>");
  ASSERT_TRUE(file);
  EXPECT_EQ(Block(*file), "\nGXMLFile data:\n--END--\n");

  // The first clone builds the master, which starts the count again.
  file->GetClonedDOMDocument();
  EXPECT_EQ(Block(*file),
            "\nGXMLFile data:\n\tThere are 2 translatable nodes\n\tIXMLDOMDocument2 instance present\n--END--\n");
  file->GetClonedDOMDocument();
  EXPECT_EQ(Block(*file),
            "\nGXMLFile data:\n\tThere are 2 translatable nodes\n\tIXMLDOMDocument2 instance present\n"
            "\tClone count: 1\n--END--\n");

  file->ReleaseDocuments();
  EXPECT_EQ(Block(*file), "\nGXMLFile data:\n\tThere are 2 translatable nodes\n\tClone count: 1\n--END--\n");
}

TEST_F(XmlFileDisplay, AStylesheetShowsItsTemplate) {
  const refptr<GXMLFile> file =
      Find("/s.xsl",
           "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
           "<xsl:template match='/'>x</xsl:template></xsl:stylesheet>");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->GetXSLTemplate());
  EXPECT_EQ(Block(*file),
            "\nGXMLFile data:\n\tIXMLDOMDocument2 instance present\n\tIXSLTemplate instance present\n--END--\n");
}

}  // namespace
