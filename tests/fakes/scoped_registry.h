// A registry store of the test's own for the whole process while it lives:
// the given .reg text is the admin layer, the state layer a file beside it.
//
//   ScopedRegistry registry(
//       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n"
//       "\"name\"=\"value\"\n");
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/registry/registry_store.h"
#include "tests/fakes/temp_dir.h"

class ScopedRegistry {
 public:
  // `entries`: .reg text without the "Windows Registry Editor" header;
  // `font_dir`: where the font table's view looks (empty: the default).
  explicit ScopedRegistry(const std::string& entries, const std::string& font_dir = "") {
    platform::RegistryPaths paths;
    if (!font_dir.empty()) paths.font_dir = font_dir;
    paths.config = dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n" + entries);
    paths.config_dir.clear();
    mkdir((dir_ / "var").c_str(), 0700);
    paths.state = dir_ / "var/state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }
  ~ScopedRegistry() { platform::RegistryStore::SetDefault(nullptr); }
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

 private:
  TempDir dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};
