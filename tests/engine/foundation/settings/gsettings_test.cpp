/*
 * The tests write registry values for an instance, load a settings object from them and check its
 * fields, notes and errors. Loading has three modes: the lenient one used by default passes over
 * faults, the strict one raises the first, and the listing one collects them. Values stay in the
 * fixture's store between loads of one test, so a later load sees earlier writes, and tests that
 * loop over cases overwrite or reset what they set. Strict loads also need valid directories and a
 * Database Contexts key, or an unrelated error comes first.
 */
#include "engine/foundation/settings/gsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "tests/engine/foundation/error_log_capture.h"
#include "tests/engine/foundation/raised_error.h"
#include "tests/engine/foundation/settings/settings_store.h"

namespace {

// Ends in a backslash, so that tests can append the instance name directly.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\";

class GSettingsTest : public SettingsStoreTest {
 protected:
  // Each call builds a new object, so a changed registry value shows only in the next load.
  refptr<GSettings> Load(const char* instance = "app", bool strict = false) {
    return new GSettings(instance, strict ? SettingsFaults::Mode::kRaise : SettingsFaults::Mode::kPass, false);
  }
  // The error that loading raises.
  refptr<GErrMsg> LoadError(const char* instance = "app", bool strict = true) {
    // Strict is the default here because lenient loading raises nothing. The result is null when
    // no error came, so callers assert it before reading its attributes.
    return RaisedError([&] { Load(instance, strict); });
  }
  GStr Dir(const TempDir& dir) const { return GStr(dir.path().c_str()); }

  // A directory that exists, for the loads that check the file system.
  TempDir src_;
};

TEST_F(GSettingsTest, AnInstanceWithoutAKeyOfItsOwnReadsTheShorterOne) {
  Set("app", "Source Directory", "/srv/src");
  // No key app2 exists, so the last character is dropped and app opens. The instance name stays as
  // asked for, while the key paths name the key that opened.
  refptr<GSettings> settings = Load("app2");
  EXPECT_EQ(settings->instance_name, "app2");
  EXPECT_EQ(settings->key_path, "SOFTWARE\\Tuvik Software\\Strovane\\app");
  EXPECT_EQ(settings->source_directory, "/srv/src");
  EXPECT_EQ(settings->database_contexts_key_path, "SOFTWARE\\Tuvik Software\\Strovane\\app\\Database Contexts");
  // Only the last component of the instance name counts, after a backslash
  // or (the path of a program) a slash.
  EXPECT_EQ(Load("W3SVC\\1\\ROOT\\app")->key_path, "SOFTWARE\\Tuvik Software\\Strovane\\app");
  EXPECT_EQ(Load("/usr/lib/strovane/app")->key_path, "SOFTWARE\\Tuvik Software\\Strovane\\app");

  // The errors name the key that opened, except C001, which names the one asked for.
  Set("app", "sourcedirectory", "/srv/src");
  refptr<GErrMsg> unknown = LoadError("app2");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->GetCode(), "C002");
  // The name is spelled without its space, which is no known value, and the error places it below
  // app even though app2 was loaded.
  EXPECT_EQ(AttributeText(unknown, "name"), std::string(kKey) + "app\\sourcedirectory");
  refptr<GErrMsg> missing = LoadError("other");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->GetCode(), "C001");
  EXPECT_EQ(AttributeText(missing, "name"), std::string(kKey) + "other");
  // The catalogue's text adds its own full stop.
  EXPECT_EQ(AttributeText(missing, "reason"), "The system cannot find the file specified");
  EXPECT_EQ(AttributeText(missing, "user"), GetUserIdentity(true, false).str());
}

TEST_F(GSettingsTest, WithoutAKeyLenientLoadingGivesEveryDefault) {
  refptr<GSettings> settings = Load("absent");
  // With nothing to open, the path keeps the name asked for.
  EXPECT_EQ(settings->key_path, "SOFTWARE\\Tuvik Software\\Strovane\\absent");
  EXPECT_EQ(settings->user_limit, 10u);
  EXPECT_EQ(settings->trace_options, 0u);
  EXPECT_EQ(settings->sysinfo_acl, "127.0.0.1");
  EXPECT_EQ(settings->request_log_pattern, "request_%Y-%m.log");
  EXPECT_EQ(settings->error_log_pattern, "error_%Y-%m.log");
  EXPECT_EQ(settings->request_log_path, "");
  EXPECT_EQ(settings->default_context, "");
  EXPECT_FALSE(settings->auto_reload);
  EXPECT_FALSE(settings->logon_token);
}

TEST_F(GSettingsTest, NamesIgnoreCaseAndCommentsAreSkipped) {
  // Strict loading further down needs this key; the lenient loads do without it.
  CreateKey("app\\Database Contexts");
  Set("app", "SOURCE DIRECTORY", "/usr");
  // A leading '#', '_' or ';' turns a value into a comment, and the unnamed value is passed over
  // too. None of them may change a field or count as unknown.
  Set("app", "#Source Directory", "/two");
  Set("app", "_userlimit", "x");
  Set("app", ";error log", "x");
  Set("app", "", "the unnamed value");
  EXPECT_EQ(Load()->source_directory, "/usr");
  Set("app", "Source Directory", "/tmp");  // the same value, written another way
  // Names differing only in case are one value, so this write replaced "/usr" instead of adding a
  // second entry.
  EXPECT_EQ(Load()->source_directory, "/tmp");
  EXPECT_EQ(Load("app", true)->source_directory, "/tmp") << "comments are no unknown values";

  Set("app", "sourcedirectory", "/misspelt");
  Set("app", "also unknown", "x");
  EXPECT_EQ(Load()->source_directory, "/tmp") << "lenient loading ignores unknown names";
  refptr<GErrMsg> error = LoadError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetCode(), "C002");
  EXPECT_EQ(AttributeText(error, "name"), std::string(kKey) + "app\\sourcedirectory") << "the first one";
}

TEST_F(GSettingsTest, EachValueHasItsTypeAndItsSynonyms) {
  Set("app", "userlimit", "25");
  SetDword("app", "trace options", 0x21);
  // Any number but zero switches on, so 2 is used rather than 1.
  SetDword("app", "strip whitespace", 2);
  SetDword("app", "auto_reload", 1);
  Set("app", "rrd exe", "/usr/bin/rrdtool");
  Set("app", "runas", "svc");
  Set("app", "zorur ident", "users");
  Set("app", "rfs directory", "/srv/rfs");
  Set("app", "shared directory", "/srv/shared");
  Set("app", "requestlog", "req.log");
  SetDword("app", "error_log", 1);
  SetDword("app", "sysinfo acl", 1);
  Set("app", "Mounts", "\\\\srv\\a\n\\\\srv\\b", REG_MULTI_SZ);
  refptr<GSettings> settings = Load();
  EXPECT_EQ(settings->user_limit, 10u) << "a text is no number: the default stays";
  EXPECT_EQ(settings->trace_options, 0x21u);
  EXPECT_TRUE(settings->strip_whitespace);
  EXPECT_TRUE(settings->auto_reload);
  EXPECT_EQ(settings->rrdtool, "/usr/bin/rrdtool");
  EXPECT_EQ(settings->run_as, "svc");
  EXPECT_EQ(settings->zorur_ident, "users");
  EXPECT_EQ(settings->rfs_directory, "/srv/rfs");
  EXPECT_EQ(settings->shared_directory, "/srv/shared");
  EXPECT_EQ(settings->request_log_pattern, "req.log");
  EXPECT_EQ(settings->error_log_pattern, "") << "a number is no text";
  EXPECT_EQ(settings->sysinfo_acl, "localhost");
  EXPECT_EQ(settings->mounts, "\\\\srv\\a\n\\\\srv\\b");
  // Each value of another type is told, with what it reads as.
  const std::vector<GStr> mistyped = {
      GStr::Format("The registry value '%sapp\\userlimit' is REG_SZ, not a number (REG_DWORD): it reads as its default",
                   kKey),
      GStr::Format("The registry value '%sapp\\error_log' is REG_DWORD, not a text (REG_SZ): it reads as an empty text",
                   kKey),
      GStr::Format("The registry value '%sapp\\sysinfo acl' is REG_DWORD, not a text (REG_SZ): it reads as "
                   "\"localhost\"",
                   kKey)};
  // The whole list is compared, so it also proves that the correctly typed values, the multi-line
  // Mounts among them, leave no note. Notes follow the order in which the values stand in the
  // registry.
  EXPECT_EQ(settings->notes, mistyped);

  Set("app", "strip whitespace", "1");
  // This is a second value beside auto_reload, which still holds 1. Being later, it wins, and as a
  // text it reads as off.
  Set("app", "AutoReload", "1");
  Set("app", "sysinfo acl", "10.0.0.0/8");
  settings = Load();
  EXPECT_FALSE(settings->strip_whitespace) << "a text is no switch";
  EXPECT_FALSE(settings->auto_reload) << "the later synonym decides";
  EXPECT_EQ(settings->sysinfo_acl, "10.0.0.0/8");
  // The four are userlimit, strip whitespace, error_log and AutoReload; sysinfo acl is a text now
  // and has dropped out. A rewritten value keeps its place, so strip whitespace comes second.
  ASSERT_EQ(settings->notes.size(), 4u);
  EXPECT_EQ(settings->notes[1], GStr::Format("The registry value '%sapp\\strip whitespace' is REG_SZ, not a number "
                                             "(REG_DWORD): it reads as off",
                                             kKey));
}

TEST_F(GSettingsTest, TheDataFileSignatureAndKeyKeepTheirDefaultsUnlessSet) {
  refptr<GSettings> defaults = Load();
  EXPECT_EQ(defaults->data_file_signature, kDefaultDataFileSignature);
  // The length is pinned as well, so that a change to the constant itself does not pass unnoticed.
  EXPECT_EQ(defaults->data_file_signature.GetLength(), 53);
  EXPECT_EQ(defaults->data_file_key, kDefaultDataFileKey);

  Set("app", "DataFile Signature", "");
  // The key is read through the unscrambling, with no extra key, so it has to be stored the same
  // way here.
  Set("app", "datafile key", ScrambleSecret("k3y", nullptr));
  refptr<GSettings> settings = Load();
  EXPECT_EQ(settings->data_file_signature, kDefaultDataFileSignature) << "an empty text keeps the default";
  EXPECT_EQ(settings->data_file_key, "k3y") << "stored scrambled";
}

// The units are powers of 1024: "1.5m" is 1.5 * 1048576 = 1572864. Results are cut to whole
// numbers and held within 32 bits, so "4g", which is 4294967296, becomes 0xFFFFFFFF, and so does a
// negative number. An unknown unit is ignored, as in "1.5x", and the unit must follow the number
// directly: " 7 k" is 7. Text without a number gives 0.
TEST_F(GSettingsTest, RfsQuotaReadsANumberWithAUnit) {
  struct Case {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"1.5m", 1572864u}, {"10K", 10240u},      {"2g", 2147483648u},     {"4g", 0xFFFFFFFFu},
      {"-1", 0xFFFFFFFFu}, {"100", 100u},       {"1.5x", 1u},             {"abc", 0u},
      {"nan", 0u},        {"inf", 0xFFFFFFFFu}, {" 7 k", 7u},             {"4294967295", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Set("app", "rfs quota", c.text);
    refptr<GSettings> settings = Load();
    EXPECT_EQ(settings->rfs_quota, c.expected) << c.text;
    // The text is kept as written even when the number was limited or unreadable.
    EXPECT_EQ(settings->rfs_quota_text, c.text);
  }
}

// A name starting with a slash, a drive letter or two backslashes is absolute and stays as it is.
// Others are joined with a slash, also after a Windows directory, and a slash already at the end
// is not doubled. A name of a single character is not joined, nor is one without a source
// directory.
TEST_F(GSettingsTest, TheDataFileJoinsTheSourceDirectoryUnlessAbsolute) {
  struct Case {
    const char* source;
    const char* data_file;
    const char* expected;
  } cases[] = {
      {"/srv/src", "app.dat", "/srv/src/app.dat"},
      {"/srv/src/", "sub/app.dat", "/srv/src/sub/app.dat"},
      {"/srv/src", "/srv/other/app.dat", "/srv/other/app.dat"},
      {"/srv/src", "D:\\data\\app.dat", "D:\\data\\app.dat"},
      {"/srv/src", "\\\\fs1\\data\\app.dat", "\\\\fs1\\data\\app.dat"},
      {"D:\\src", "app.dat", "D:\\src/app.dat"},
      {"/srv/src", "a", "a"},
      {"", "app.dat", "app.dat"},
  };
  for (const Case& c : cases) {
    Set("app", "source directory", c.source);
    Set("app", "datafile", c.data_file);
    EXPECT_EQ(Load()->data_file, c.expected) << c.source << " + " << c.data_file;
  }
}

// The path is empty, not relative, when there is no log directory or the pattern has fewer than
// two characters. Date placeholders such as %Y stay in the path unexpanded. The request and error
// logs follow the same rules, so both are checked against one table.
TEST_F(GSettingsTest, LogPatternsBecomePathsBelowTheLogDirectory) {
  struct Case {
    const char* log_directory;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"/var/log/app", "logs/req_%Y.log", "/var/log/app/logs/req_%Y.log"},
      {"/var/log/app/", "req_%Y.log", "/var/log/app/req_%Y.log"},
      {"/var/log/app", "/srv/logs/req_%Y.log", "/srv/logs/req_%Y.log"},
      {"/var/log/app", "D:\\logs\\req.log", "D:\\logs\\req.log"},
      {"", "logs/req_%Y.log", ""},
      {"/var/log/app", "r", ""},
      {"/var/log/app", "", ""},
  };
  for (const Case& c : cases) {
    Set("app", "log directory", c.log_directory);
    Set("app", "request log", c.pattern);
    Set("app", "error log", c.pattern);
    refptr<GSettings> settings = Load();
    EXPECT_EQ(settings->request_log_path, c.expected) << c.log_directory << " + " << c.pattern;
    EXPECT_EQ(settings->error_log_path, c.expected) << c.log_directory << " + " << c.pattern;
  }
}

TEST_F(GSettingsTest, StrictLoadingChecksDirectoriesAndFiles) {
  // Without this key strict loading would raise C001 even after the values are right.
  CreateKey("app\\Database Contexts");
  Set("app", "source directory", Dir(src_));
  const std::string file = src_.Write("app.dat", "data");
  // A directory under a data file's name exists but is not a regular file, which has a description
  // of its own.
  std::filesystem::create_directory(src_ / "dir.dat");
  const GStr missing = Dir(src_) + "/missing";
  const std::string user = GetUserIdentity(true, false).str();

  // Each case breaks one setting and lists the attributes to compare; others the error may carry
  // are not checked. The regval attribute spells the value's name in the product's own way, "Log
  // Directory", although the test sets it in lower case.
  struct Case {
    const char* name;
    GStr value;
    const char* code;
    std::vector<std::pair<const char*, std::string>> attributes;
  } cases[] = {
      {"source directory", missing, "C017",
       {{"dir", missing.str()}, {"regval", std::string(kKey) + "app\\Source Directory"}, {"user", user}}},
      {"log directory", GStr(file.c_str()), "C017", {{"regval", std::string(kKey) + "app\\Log Directory"}}},
      // Relative to the host's working directory: refused.
      {"log directory", "logs", "C004", {{"name", std::string(kKey) + "app\\Log Directory"}}},
      {"rfs directory", missing, "C017", {{"regval", std::string(kKey) + "app\\RFS Directory"}}},
      {"shared directory", missing, "C017", {{"regval", std::string(kKey) + "app\\Shared Directory"}}},
      {"rrdtool", Dir(src_), "C018",
       {{"file", src_.path()}, {"regval", std::string(kKey) + "app\\RRDtool"}, {"user", user}}},
      {"datafile", "missing.dat", "C006",
       {{"file", (src_ / "missing.dat")},
        {"description", "The system cannot find the file specified. (2)"},
        {"user", user}}},
      {"datafile", "dir.dat", "C006", {{"description", "Not a regular file"}}},
  };
  for (const Case& c : cases) {
    Set("app", c.name, c.value);
    refptr<GErrMsg> error = LoadError();
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->GetCode(), c.code) << c.name;
    for (const auto& [attribute, expected] : c.attributes) {
      EXPECT_EQ(AttributeText(error, attribute), expected) << c.name << ": " << attribute;
    }
    Load();  // lenient loading checks nothing, so raises nothing
    const std::string name = c.name;
    // Puts a good value back, since the store outlives the iteration and the next case would
    // otherwise meet this fault first. The source directory and the data file need real values;
    // the other settings count as not set when empty.
    Set("app", c.name, name == "source directory" ? Dir(src_) : GStr(name == "datafile" ? "app.dat" : ""));
  }
  // With the good values back, the strict load succeeds, which shows that the errors above came
  // from the broken values alone.
  refptr<GSettings> settings = Load("app", true);
  EXPECT_EQ(settings->data_file, GStr(file.c_str()));

  // A source directory and a data file are both missing now, which strict loading refuses with
  // C007.
  Set("app", "source directory", "");
  Set("app", "datafile", "");
  refptr<GErrMsg> none = LoadError();
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetCode(), "C007");

  // Set, but as a number: named as of the wrong type rather than missing.
  SetDword("app", "source directory", 1);
  refptr<GErrMsg> mistyped = LoadError();
  ASSERT_TRUE(mistyped);
  EXPECT_EQ(mistyped->GetCode(), "C016");
  EXPECT_EQ(AttributeText(mistyped, "name"), std::string(kKey) + "app\\source directory");
  EXPECT_EQ(AttributeText(mistyped, "type"), "REG_SZ");
}

// Strict loading needs the contexts key but accepts it empty. A name starting with '_' or '#' is a
// disabled context and does not count, so "main" is the only candidate at first. A second enabled
// context makes the choice ambiguous, and the error then names the Default Context value that
// would settle it.
TEST_F(GSettingsTest, TheDefaultContextIsNamedOrTheOnlyEnabledOne) {
  Set("app", "source directory", Dir(src_));
  refptr<GErrMsg> no_contexts = LoadError();
  ASSERT_TRUE(no_contexts);
  EXPECT_EQ(no_contexts->GetCode(), "C001");
  EXPECT_EQ(AttributeText(no_contexts, "name"), std::string(kKey) + "app\\Database Contexts");

  CreateKey("app\\Database Contexts");
  EXPECT_EQ(Load("app", true)->default_context, "") << "no context at all is fine";

  CreateKey("app\\Database Contexts\\main");
  CreateKey("app\\Database Contexts\\_old");
  CreateKey("app\\Database Contexts\\#older");
  EXPECT_EQ(Load("app", true)->default_context, "main");

  CreateKey("app\\Database Contexts\\reports");
  refptr<GErrMsg> ambiguous = LoadError();
  ASSERT_TRUE(ambiguous);
  EXPECT_EQ(ambiguous->GetCode(), "C016");
  EXPECT_EQ(AttributeText(ambiguous, "name"), std::string(kKey) + "app\\Database Contexts\\Default Context");
  EXPECT_EQ(AttributeText(ambiguous, "type"), "REG_SZ");
  EXPECT_EQ(Load()->default_context, "") << "lenient loading leaves it open";

  Set("app\\Database Contexts", "Default Context", "reports");
  // Naming the context ends the ambiguity, though two are still enabled.
  EXPECT_EQ(Load("app", true)->default_context, "reports");
}

// A listing load names every error the registry shows, in the order met,
// raises none, and leaves what depends on the account that looks (a
// directory that is not there) to strict loading.
TEST_F(GSettingsTest, AListingLoadNamesEveryErrorTheRegistryShows) {
  // An instance each (their names share no two first letters, so that none
  // falls back to another's key).
  const struct {
    const char* instance;
    // Fills the registry for its own instance just before the load. Earlier instances stay in the
    // store without getting in the way, as each has its own key.
    std::function<void()> set;
    // The codes in the order expected. An instance without a key gives C001 alone: the settings
    // that are consequently missing are not listed as well. A misspelt source directory gives
    // three: the unknown name, the missing directory and the missing contexts key.
    std::vector<std::string> codes;
  } cases[] = {
      {"nokey", [] {}, {"C001"}},
      {"misspelt", [this] { Set("misspelt", "sorce directory", Dir(src_)); }, {"C002", "C007", "C001"}},
      {"unknown",
       [this] {
         Set("unknown", "source directory", Dir(src_));
         Set("unknown", "colour", "red");
         Set("unknown", "log directory", "logs");
         // Set after the log directory but reported before it: both unknown names come first, then
         // the relative directory.
         Set("unknown", "size", "big");
         CreateKey("unknown\\Database Contexts");
       },
       {"C002", "C002", "C004"}},
      {"typed",
       [this] {
         // The first C016 is for this number in place of a text, the second for the two contexts
         // with no default named.
         SetDword("typed", "source directory", 1);
         CreateKey("typed\\Database Contexts\\a");
         CreateKey("typed\\Database Contexts\\b");
       },
       {"C016", "C016"}},
      {"dirs",
       [this] {
         // The path does not exist, yet the expected list is empty, because a listing load does
         // not look at the file system for it.
         Set("dirs", "source directory", Dir(src_) + "/none");
         CreateKey("dirs\\Database Contexts");
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    c.set();
    refptr<GSettings> settings;
    // The fields are not examined; this mode is used for Faults(), which is filled by the time the
    // constructor returns.
    ASSERT_NO_THROW(settings = new GSettings(c.instance, SettingsFaults::Mode::kList, false));
    std::vector<std::string> codes;
    for (const SettingsFault& fault : settings->Faults()) codes.push_back(fault.error->GetCode().str());
    // Comparing whole lists fixes the order and also catches an extra fault.
    EXPECT_EQ(codes, c.codes);
  }
}

// The list of shares ends at the first empty line, so the second share is never tried and just one
// failure is logged. A failed mount goes to the error log and does not make a lenient load raise.
TEST_F(GSettingsTest, MountsConnectEachLineUpToAnEmptyOne) {
  ErrorLogCapture log;
  Set("app", "mounts", "\\\\nowhere\\first\n\n\\\\nowhere\\second", REG_SZ);
  Load();
  ASSERT_EQ(log.lines().size(), 1u);
  // rfind with position 0 tests whether the line starts with this text; the reason after the colon
  // is left open.
  EXPECT_EQ(log.lines()[0].rfind("Mounting of share '\\\\nowhere\\first' failed:", 0), 0u) << log.lines()[0];
}

// A password is what follows the colon after an account name, so "svc" alone gives no warning, and
// neither does a scrambled text. In mounts the account follows a semicolon after the share, and
// the second line of the list is examined as well as the first.
TEST_F(GSettingsTest, SecretsStoredInTheClearAreNamedButNeverShown) {
  struct Case {
    const char* name;
    GStr text;
    bool warned;
  } cases[] = {
      {"run as", "DOM\\svc:Cl3ar-Secret", true},
      {"run_as", "svc", false},
      {"runas", ScrambleSecret("svc:Cl3ar-Secret", nullptr), false},
      {"mounts", "\\\\nowhere\\a\n\\\\nowhere\\b;DOM\\svc:Cl3ar-Secret", true},
      {"mounts", "\\\\nowhere\\a;" + ScrambleSecret("svc:Cl3ar-Secret", nullptr), false},
      {"mounts", "\\\\nowhere\\a;svc", false},
  };
  for (const Case& c : cases) {
    Set("app", c.name, c.text);
    const std::vector<GStr> notes = Load()->notes;
    // The warning repeats the value's name as it was written, so "run as" and "run_as" are told
    // apart.
    const std::string warning =
        "The registry value '" + std::string(kKey) + "app\\" + c.name + "' holds a password in plain text";
    std::string told;
    for (const GStr& note : notes) told += note.str() + "\n";
    EXPECT_EQ(told.find(warning) != std::string::npos, c.warned) << c.name << ": " << told;
    // Holds for every case, warned or not: no note may repeat the secret, including notes about
    // something else.
    EXPECT_EQ(told.find("Cl3ar-Secret"), std::string::npos) << told;
    // Emptied for the next case, as the spellings of "run as" are separate values that set the
    // same field.
    Set("app", c.name, "");
  }
}

}  // namespace
