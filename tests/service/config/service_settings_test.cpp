/*
 * Checks how read_settings fills the global service settings from the registry. A test writes a
 * registry file into a temporary directory, makes a store on it the process-wide default, and then
 * calls read_settings, which returns the number of sections or throws a GStr. The settings, the
 * default store and the service log are shared by the whole process, so the fixture resets the
 * store and the log after each test.
 */
#include "service/config/service_settings.h"

#include <gtest/gtest.h>

#include "engine/foundation/registry/secret_scramble.h"
#include "platform/registry/registry_store.h"
#include "service/log/service_log.h"
#include "tests/fakes/temp_dir.h"

namespace {

// A registry store of its own, holding `values` under the key of service k1
// and the given subkeys.
class SettingsTest : public testing::Test {
 protected:
  // The default store is a plain pointer to store_, which is destroyed after this body, so it has
  // to be cleared here. The log gets its empty pattern and level 0 back, or the next test would
  // inherit them.
  ~SettingsTest() override {
    platform::RegistryStore::SetDefault(nullptr);
    TheServiceLog().SetFilePattern("");
    TheServiceLog().SetLevel(0);
  }

  // Can be called again within a test; each call replaces the whole registry. One subkey is there
  // by default because read_settings throws when no section is left.
  void UseRegistry(const std::string& values, const std::vector<std::string>& subkeys = {"drop"}) {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1]\n" +
                       values + "\n";
    for (const std::string& subkey : subkeys) {
      text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\" + subkey + "]\n\"url\"=\"null\"\n\n";
    }
    // Detached before the old store is replaced below, so the default never points to a destroyed
    // store.
    platform::RegistryStore::SetDefault(nullptr);
    dir_ = std::make_unique<TempDir>();
    platform::RegistryPaths paths;
    paths.config = dir_->Write("registry.reg", text);
    paths.config_dir = "";
    paths.state = *dir_ / "state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }

  // Declared before store_ and therefore destroyed after it, so the directory outlives the store
  // that uses its files.
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};

// The settings a case expects. The initializers are the defaults, so a case names only the fields
// that differ from them.
struct Expected {
  std::string logfile = "";
  // Signed, as dword:ffffffff must come out as -1.
  int32_t loglevel = 0;
  std::string proxy = "";
  std::string proxy_user = "";
  std::string proxy_password = "";
  bool has_scard_directory = false;
  std::string scard_directory = "";
  bool scard_beeps = false;
  std::string scard_exclude = "";
};

// A value counts only if it has the right registry type: a string for texts, a dword for numbers.
// Anything else leaves the default instead of stopping the start.
TEST_F(SettingsTest, EveryValueWithItsDefaultAndTypeRule) {
  // Scrambled at run time, with a second colon in the password: the text must be unscrambled first
  // and then split at its first colon, giving proxyuser and s3cr:et.
  std::string scrambled = ScrambleSecret("proxyuser:s3cr:et", nullptr).str();
  struct Case {
    const char* what;
    std::string values;
    Expected expected;
  } cases[] = {
      {"nothing set: the defaults", "", {}},
      {"every value of its own type",
       "\"Logfile\"=\"/var/log/k1_%Y.log\"\n\"Loglevel\"=dword:00000003\n\"Proxy\"=\"proxy:3128\"\n"
       "\"ProxyAuth\"=\"user:pass\"\n\"SCardDirectory\"=\"/srv/cards\"\n\"SCardBeeps\"=dword:00000001\n"
       "\"SCardExclude\"=\"34\"\n",
       {"/var/log/k1_%Y.log", 3, "proxy:3128", "user", "pass", true, "/srv/cards", true, "34"}},
      {"value names are not case-sensitive", "\"LOGLEVEL\"=dword:00000009\n\"proxy\"=\"p:1\"\n",
       {.loglevel = 9, .proxy = "p:1"}},
      {"a negative level", "\"Loglevel\"=dword:ffffffff\n", {.loglevel = -1}},
      {"strings of other types are ignored",
       "\"Logfile\"=hex(2):61,00,00,00\n\"Proxy\"=hex(7):61,00,00,00,00,00\n\"ProxyAuth\"=dword:00000001\n"
       "\"SCardDirectory\"=hex(2):61,00,00,00\n\"SCardExclude\"=hex(7):31,00,00,00,00,00\n",
       {}},
      {"numbers stored as text are ignored", "\"Loglevel\"=\"5\"\n\"SCardBeeps\"=\"1\"\n", {}},
      {"proxy credentials split at the first colon", "\"ProxyAuth\"=\"domain\\\\user:pa:ss@\"\n",
       {.proxy_user = "domain\\user", .proxy_password = "pa:ss@"}},
      {"scrambled proxy credentials", "\"ProxyAuth\"=\"" + scrambled + "\"\n",
       {.proxy_user = "proxyuser", .proxy_password = "s3cr:et"}},
      {"proxy credentials without a colon are a user name", "\"ProxyAuth\"=\"justuser\"\n",
       {.proxy_user = "justuser"}},
      {"an empty card directory still asks for the card downloader", "\"SCardDirectory\"=\"\"\n",
       {.has_scard_directory = true}},
  };
  for (const Case& c : cases) {
    UseRegistry(c.values);
    // The rows run in one process, so they also show that a read starts from the defaults: the row
    // after the negative level expects level 0 again.
    EXPECT_EQ(read_settings("k1"), 1) << c.what;
    const ServiceSettings& s = TheServiceSettings();
    EXPECT_EQ(s.logfile.str(), c.expected.logfile) << c.what;
    EXPECT_EQ(s.loglevel, c.expected.loglevel) << c.what;
    // Reading the settings also hands the level to the log itself.
    EXPECT_EQ(TheServiceLog().Level(), c.expected.loglevel) << c.what;
    EXPECT_EQ(s.proxy.str(), c.expected.proxy) << c.what;
    EXPECT_EQ(s.proxy_user.str(), c.expected.proxy_user) << c.what;
    EXPECT_EQ(s.proxy_password.str(), c.expected.proxy_password) << c.what;
    // A flag apart from the directory text, since an empty directory and a missing value mean
    // different things.
    EXPECT_EQ(s.has_scard_directory, c.expected.has_scard_directory) << c.what;
    EXPECT_EQ(s.scard_directory.str(), c.expected.scard_directory) << c.what;
    EXPECT_EQ(s.scard_beeps, c.expected.scard_beeps) << c.what;
    EXPECT_EQ(s.scard_exclude.str(), c.expected.scard_exclude) << c.what;
  }
}

// The start line is written even at level 0.
TEST_F(SettingsTest, TheStartLineGoesToTheConfiguredLogFile) {
  TempDir logs;
  UseRegistry("\"Logfile\"=\"" + logs.path() + "/k1.log\"\n\"Loglevel\"=dword:00000000\n");
  read_settings("k1");
  // Closed before the file is read, so that the line has reached it.
  close_logfile();
  EXPECT_NE(ReadFile(logs / "k1.log").find("] *** k1 v 2.9.9 starting! (using strovane 3.2.12) ***\n"),
            std::string::npos);
}

// A subkey starting with a semicolon is switched off and not counted. The names come back sorted,
// not in the order of the file.
TEST_F(SettingsTest, SectionsAreTheSubkeysNotSwitchedOff) {
  UseRegistry("", {"b_second", ";off", "A_first"});
  EXPECT_EQ(read_settings("k1"), 2);
  EXPECT_EQ(TheServiceSettings().section_names, (std::vector<GStr>{"A_first", "b_second"}));
}

// A key whose subkeys are all switched off gives the same message as one without subkeys; only a
// missing key, here k2, is reported with its path.
TEST_F(SettingsTest, AKeyWithoutSectionsOrNoKeyAtAllStopsTheStart) {
  struct Case {
    std::vector<std::string> subkeys;
    const char* service;
    const char* message;
  } cases[] = {
      {{";off", ";also off"}, "k1", "No Sections configured!"},
      {{}, "k1", "No Sections configured!"},
      {{"drop"}, "k2", "Cannot open registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k2"},
  };
  for (const Case& c : cases) {
    UseRegistry("", c.subkeys);
    try {
      read_settings(c.service);
      ADD_FAILURE() << c.message;
    } catch (const GStr& message) {
      EXPECT_EQ(message, c.message);
    }
  }
}

}  // namespace
