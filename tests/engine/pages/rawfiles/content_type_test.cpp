// Content types of static files by their names: the registry store's view
// of the system's mime.types, values of the store's own files over it, and
// the two built-in script and style types.
#include "engine/pages/rawfiles/content_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/registry/registry_store.h"
#include "tests/fakes/temp_dir.h"

namespace {

class ContentTypesTest : public ::testing::Test {
 protected:
  ContentTypesTest() {
    platform::RegistryPaths paths;
    // No "js" and no "css" in this table: the built-in types stand in.
    paths.mime_types = dir_.Write("mime.types",
                                  "# test table\n"
                                  "image/png\t\t\t\tpng\n"
                                  "application/pdf\t\t\t\tpdf\n"
                                  "text/plain\t\t\t\ttxt text\n");
    paths.config = dir_.Write("config.reg",
                              "Windows Registry Editor Version 5.00\n"
                              "[HKEY_CLASSES_ROOT\\.txt]\n"
                              "\"Content Type\"=\"text/x-store\"\n"
                              "[HKEY_CLASSES_ROOT\\.kst]\n"
                              "\"Content Type\"=\"application/x-kestro\"\n");
    paths.config_dir.clear();
    paths.state = dir_ / "state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }
  ~ContentTypesTest() override { platform::RegistryStore::SetDefault(nullptr); }

  TempDir dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};

TEST_F(ContentTypesTest, ANameGetsTheTypeOfItsExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {"/app/static/style.css", "text/css"},
      {"/STYLE.CSS", "text/css"},
      {"/js/site.js", "text/javascript"},
      {"/js/SITE.Js", "text/javascript"},
      {"/img/logo.png", "image/png"},
      {"/img/LOGO.PNG", "image/png"},
      {"/doc/manual.pdf", "application/pdf"},
      {"/notes.txt", "text/x-store"},  // the store's own value wins
      {"/data.kst", "application/x-kestro"},
      {"/archive.unknownext", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/dir.d/file.", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeOfName(GStr(c.name)).str(), c.type) << c.name;
}

}  // namespace
