/*
 * Runs section loading against a registry store whose configuration text is written to a temporary
 * directory for each test. The fixture makes that store the process-wide default, since
 * load_sections and load_drive_section receive only a key path or a template and look up the
 * values themselves. Volume templates land in the volume list of a GSectionLists, other sections
 * in its active list. A failure is thrown as a GStr by load_sections, but logged and returned as
 * null by load_drive_section.
 */
#include "service/sections/section_registry.h"

#include <gtest/gtest.h>

#include "platform/registry/registry_store.h"
#include "service/log/service_log.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Under k1, drop is a complete active section and stick a volume template, while broken and
// unnamed each hold one value that loading refuses. The text must end in a newline, because a test
// appends another key header to it.
constexpr const char* kConfig =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1]\n"
    "\"Loglevel\"=dword:00000006\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\drop]\n"
    "\"Directory\"=\"/srv/drop/\"\n"
    "\"URL\"=\"null\"\n"
    "\"initialdelay\"=\"7\"\n"
    "\"response200\"=\"delete\"\n"
    "\"excludeext\"=hex(7):62,00,61,00,6b,00,00,00,00,00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\stick]\n"
    "\"Volume\"=\"[USB1]\"\n"
    "\"url\"=\"http://127.0.0.1:8080/in\"\n"
    "\"Priority\"=dword:00000003\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\broken]\n"
    "\"Directory\"=\"/srv/x\"\n"
    "\"URL\"=\"null\"\n"
    "\"Colour\"=\"red\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\unnamed]\n"
    "\"Directory\"=\"/srv/y\"\n"
    "\"URL\"=\"null\"\n"
    "@=\"x\"\n";

class SectionRegistryTest : public ::testing::Test {
 protected:
  SectionRegistryTest() {
    platform::RegistryPaths paths;
    paths.config = dir_.Write("config.reg", kConfig);
    paths.config_dir.clear();
    paths.state = dir_ / "state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }
  // A destructor's body runs before the members are destroyed, so the default is cleared while
  // store_ still exists and is not left pointing at a dead store.
  ~SectionRegistryTest() override { platform::RegistryStore::SetDefault(nullptr); }

  TempDir dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};

TEST_F(SectionRegistryTest, LoadsEachNamedSubkey) {
  GSectionLists lists;
  load_sections(lists, "SOFTWARE\\Tuvik Software\\k1", {"drop", "stick"});
  ASSERT_EQ(lists.active.size(), 1u);
  const GSection& drop = *lists.active.front();
  EXPECT_EQ(drop.name(), "drop");
  // This is the parent key's path; the subkey is kept apart, as the name.
  EXPECT_EQ(drop.key_path(), "SOFTWARE\\Tuvik Software\\k1");
  EXPECT_EQ(drop.config().source.directory, "/srv/drop");
  EXPECT_EQ(drop.config().source.initialdelay, 0) << "a number stored as text reads as 0";
  EXPECT_EQ(drop.config().actions.size(), 1u);
  EXPECT_TRUE(drop.config().source.filters.Excludes("a.BAK")) << "a multi-string value reads as its text";
  ASSERT_EQ(lists.volume.size(), 1u);
  EXPECT_EQ(lists.volume.front()->config().priority, 3);
}

TEST_F(SectionRegistryTest, TheFirstFailureStopsTheLoading) {
  GSectionLists lists;
  try {
    load_sections(lists, "SOFTWARE\\Tuvik Software\\k1", {"drop", "broken", "stick"});
    ADD_FAILURE() << "loaded";
  } catch (const GStr& message) {
    EXPECT_EQ(message, "Unknown registry value 'colour' in section 'broken'");
  }
  // Names are loaded in the order given: drop was linked before broken threw and stays linked,
  // while stick was not reached.
  EXPECT_EQ(lists.active.size(), 1u);
  EXPECT_TRUE(lists.volume.empty());
}

TEST_F(SectionRegistryTest, ASetDefaultValueIsAnUnknownValue) {
  GSectionLists lists;
  try {
    load_sections(lists, "SOFTWARE\\Tuvik Software\\k1", {"unnamed"});
    ADD_FAILURE() << "loaded";
  } catch (const GStr& message) {
    EXPECT_EQ(message, "Unknown registry value '' in section 'unnamed'");
  }
}

TEST_F(SectionRegistryTest, ADriveGetsASectionOfItsOwnOrIsSkipped) {
  GSectionLists lists;
  load_sections(lists, "SOFTWARE\\Tuvik Software\\k1", {"stick"});
  ASSERT_EQ(lists.volume.size(), 1u);
  const GSection& volume_template = *lists.volume.front();

  GSection* on_drive = load_drive_section(lists, volume_template, "/media/usb1");
  ASSERT_NE(on_drive, nullptr);
  EXPECT_EQ(lists.active.front().get(), on_drive);
  EXPECT_EQ(on_drive->config().source.directory, "/media/usb1");
  EXPECT_EQ(on_drive->config().volumes, "");
  EXPECT_EQ(lists.volume.size(), 1u) << "the template stays for the next drive";

  // The key was changed since the start: that drive is logged and skipped.
  dir_.Write("config.reg", std::string(kConfig) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\stick]\n"
                                                   "\"transfername\"=\"x.tmp\"\n");
  // open_memstream sets text and size at a flush or close, so they are read only after fclose. The
  // log has to let go of the stream before that, and the buffer must be freed by the caller.
  char* text = nullptr;
  size_t size = 0;
  FILE* console = open_memstream(&text, &size);
  TheServiceLog().SetConsole(console);
  // The template's URL is http, so the transfername just added to its key makes the fresh read of
  // the values fail.
  EXPECT_EQ(load_drive_section(lists, volume_template, "/media/usb2"), nullptr);
  TheServiceLog().SetConsole(nullptr);
  fclose(console);
  EXPECT_NE(std::string(text, size).find(
                "] In stick: drive /media/usb2 skipped: TransferName can only be set for ftp uploads!\n"),
            std::string::npos)
      << text;
  free(text);
  EXPECT_EQ(lists.active.size(), 1u);
}

TEST_F(SectionRegistryTest, AMissingSubkeyHasNoValues) {
  GSectionLists lists;
  EXPECT_THROW(load_sections(lists, "SOFTWARE\\Tuvik Software\\k1", {"gone"}), GStr);
}

}  // namespace
