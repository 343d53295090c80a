// A registry store of the test's own for engine settings, written through
// GRegKey, with an application whose error log is a file the test reads.
//
//   Set("app", "Source Directory", "/srv/src");     // below ...\Strovane\app
//   SetDword("app", "userlimit", 5);
//   refptr<GSettings> settings = new GSettings("app", SettingsFaults::Mode::kRaise, false);
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/settings/gsettings.h"
#include "platform/registry/registry_store.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_application.h"

inline std::string InstanceKey(const std::string& key) { return kStrovaneKeyPath + key; }

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() : application_(GStr(logs_.path().c_str()), GStr("errors.log")), use_(application_) {
    // Readable, and the log writable, for the tests that drop to another account.
    chmod(dir_.path().c_str(), 0755);
    chmod(logs_.path().c_str(), 0777);
    paths_.config = dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n");
    paths_.config_dir.clear();
    paths_.state = dir_ / "state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths_);
    platform::RegistryStore::SetDefault(store_.get());
  }
  ~SettingsStoreTest() override { platform::RegistryStore::SetDefault(nullptr); }

  // `key` is below the engine's key ("app", "app\Database Contexts\main").
  void Set(const std::string& key, const char* name, const char* text, uint32_t type = REG_SZ) {
    GRegKey(HKEY_LOCAL_MACHINE, InstanceKey(key).c_str(), true).SetString(name, text, type);
    chmod(paths_.state.c_str(), 0644);
  }
  void SetDword(const std::string& key, const char* name, uint32_t value) {
    GRegKey(HKEY_LOCAL_MACHINE, InstanceKey(key).c_str(), true).SetDWORD(name, value);
    chmod(paths_.state.c_str(), 0644);
  }
  void CreateKey(const std::string& key) {
    GRegKey(HKEY_LOCAL_MACHINE, InstanceKey(key).c_str(), true);
    chmod(paths_.state.c_str(), 0644);
  }

  std::string ErrorLog() const { return ReadFile(logs_ / "errors.log"); }

  TempDir dir_;
  TempDir logs_;
  platform::RegistryPaths paths_;
  std::unique_ptr<platform::RegistryStore> store_;
  TestApplication application_;
  ScopedApplication use_;
};
