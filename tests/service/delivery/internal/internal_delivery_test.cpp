#include "service/delivery/internal/internal_delivery.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "service/delivery/internal/internal_engine.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

// The service starts the engine whenever a section has an internal URL; a
// delivery that finds none anyway leaves the file where it is and says why.
TEST(InternalDeliveryTest, WithoutARunningEngineTheFileWaitsAndTheLogSaysWhy) {
  ASSERT_EQ(TheInternalEngine(), nullptr);
  TempDir dir;
  dir.Write("a.csv", "a;b\n");
  platform::ExclusiveFile file;
  ASSERT_TRUE(file.Open((dir / "a.csv").c_str()));
  const int fd = file.fd();
  GFileEntry entry("a.csv");
  GSectionConfig section("key", "drop");
  section.Read(FakeSectionValues{{"directory", "/in"}, {"url", "internal://op:secret@App/import.zml"}});
  GInternalDelivery delivery(section);
  ClearLoggedMessages();
  const GDeliveryResult result = delivery.Deliver(entry, std::move(file));
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kNotDelivered);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the file is closed";
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"In drop: cannot deliver 'a.csv' to "
                                                       "internal://op:***@App/import.zml: the Strovane engine is "
                                                       "not running"});
  EXPECT_EQ(ReadFile(dir / "a.csv"), "a;b\n");
}

// The file of the loaded library that holds `address`.
std::string LibraryOf(void* address) {
  Dl_info info{};
  EXPECT_NE(dladdr(address, &info), 0);
  return info.dli_fname ? info.dli_fname : "";
}

// A module that cannot be loaded stops the start-up with a message that names
// it and says why; no engine runs then.
TEST(InternalEngineTest, AModuleThatCannotBeLoadedIsNamedWithTheReason) {
  TempDir dir;
  const struct {
    std::string module;
    std::string reason;
  } cases[] = {
      {dir / "missing.so", "No such file or directory"},
      {dir.Write("text.so", std::string(256, 'x')), "invalid ELF header"},
      {dir.Write("empty.so", ""), "file too short"},
      // A shared library, but not the module: the entry is missing.
      {LibraryOf(reinterpret_cast<void*>(&cos)), "undefined symbol: kestro_start_internal_engine"},
  };
  for (const auto& c : cases) {
    bool exit_asked = false;
    try {
      GInternalEngine engine("App", [&exit_asked] { exit_asked = true; }, c.module);
      ADD_FAILURE() << c.module << " loaded";
    } catch (const GStr& message) {
      const std::string text = message.str();
      EXPECT_EQ(text.rfind("Cannot load the module '" + c.module + "' of internal URLs: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    EXPECT_EQ(TheInternalEngine(), nullptr) << c.module;
    EXPECT_FALSE(exit_asked);
  }
}

TEST(InternalEngineTest, TheModuleIsLookedForBesideTheRunningProgram) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(GInternalEngine::InternalEngineModulePath(),
            program.substr(0, program.rfind('/')) + "/kestro-internal.so");
}

}  // namespace
