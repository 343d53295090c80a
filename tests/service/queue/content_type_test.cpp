#include "service/queue/content_type.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/registry/registry_store.h"
#include "tests/fakes/temp_dir.h"

namespace {

class ContentTypeTest : public ::testing::Test {
 protected:
  ContentTypeTest() {
    dir_.Write("mime.types", "text/plain\t\ttxt text\ntext/csv\tcsv\n");
    dir_.Write("config.reg",
               "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CLASSES_ROOT\\.csv]\n\"Content Type\"=\"application/x-site-csv\"\n");
    platform::RegistryPaths paths;
    paths.config = dir_ / "config.reg";
    paths.config_dir = "";
    paths.state = dir_ / "state.reg";
    paths.mime_types = dir_ / "mime.types";
    paths.os_release = dir_ / "os-release";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }
  ~ContentTypeTest() override { platform::RegistryStore::SetDefault(nullptr); }

  TempDir dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};

TEST_F(ContentTypeTest, TheRegistryWinsOverTheMimeTableAndUnknownIsOctetStream) {
  struct Case {
    const char* extension;
    const char* type;
  } cases[] = {
      {"txt", "text/plain"},
      {"TXT", "text/plain"},  // key names do not regard case
      {"csv", "application/x-site-csv"},
      {"xyz", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeForExtension(c.extension), c.type) << c.extension;
}

TEST_F(ContentTypeTest, AnEntrysTypeIsSettledOnceFromTheSectionOrTheExtension) {
  struct Case {
    const char* name;
    const char* section_type;
    const char* type;
  } cases[] = {
      {"a.csv", "", "application/x-site-csv"},
      {"sub.d/noext", "", "application/octet-stream"},  // the dot of a directory is no extension
      {"a.csv", "text/plain", "text/plain"},             // the section's own wins
  };
  for (const Case& c : cases) {
    GFileEntry entry(c.name);
    GSourceSettings settings;
    settings.content_type = c.section_type;
    EXPECT_EQ(SettleContentType(entry, settings), c.type) << c.name;
    settings.content_type = "changed/later";
    EXPECT_EQ(SettleContentType(entry, settings), c.type) << "kept in the entry: " << c.name;
  }
}

}  // namespace
