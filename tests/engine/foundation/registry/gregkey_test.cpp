/*
 * The tests open registry keys by root and path and compare what they return with a store built
 * afresh for each test from a config text and a state file in a temporary directory. The fixture
 * makes that store the process-wide default, which is how a key finds it, so it has to be in place
 * before the first key opens. Reads answer from the config text, while writes land in the state
 * file. Results are checked through the key and also directly in the store's snapshot, so a key
 * that misreports its own write is caught.
 */
#include "engine/foundation/registry/gregkey.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/foundation/errors/gfatalexc.h"
#include "platform/base/last_error.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "tests/engine/foundation/error_log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Several tests depend on the exact content: SOFTWARE\Test has eight values and two direct
// subkeys, and beta stands before Alpha so that sorted enumeration differs from file order. The
// short names ab, abc and x are there for the fallback test. A value or key added here changes the
// counts and indexes expected below.
constexpr const char* kConfig =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n"
    "\"sz\"=\"text\"\n"
    "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"multi gap\"=hex(7):61,00,00,00,00,00,62,00,00,00,00,00\n"
    "\"multi empty\"=hex(7):00,00,00,00\n"
    "\"expand\"=hex(2):25,00,58,00,25,00,00,00\n"
    "\"dword\"=dword:0000002a\n"
    "\"five\"=\"5\"\n"
    "\"binary\"=hex:01,02\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\beta]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Alpha]\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Inst\\ab]\n"
    "\"which\"=\"ab\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Inst\\x]\n"
    "[HKEY_LOCAL_MACHINE\\abc]\n"
    "[HKEY_LOCAL_MACHINE\\ab]\n";

class GRegKeyTest : public ::testing::Test {
 protected:
  // Clearing config_dir keeps drop-in files out, so kConfig is the only configuration. The paths
  // must be complete before the store is built from them, and the state directory is made here
  // because the state file itself only comes with the first write.
  GRegKeyTest() {
    chmod(dir_.path().c_str(), 0755);  // readable by the unprivileged child of one test
    paths_.config = dir_.Write("config.reg", kConfig);
    paths_.config_dir.clear();
    paths_.state = dir_ / "var/state.reg";
    mkdir((dir_ / "var").c_str(), 0700);
    store_ = std::make_unique<platform::RegistryStore>(paths_);
    platform::RegistryStore::SetDefault(store_.get());
  }
  // The destructor body runs before the members are destroyed, so the default pointer is cleared
  // while the store still exists.
  ~GRegKeyTest() override { platform::RegistryStore::SetDefault(nullptr); }

  // Reads past GRegKey to the bytes the store holds, terminators included. A missing key and a
  // missing value both give "<absent>", so a test that must tell them apart has to look up the
  // node itself.
  std::string StoredData(const std::string& key, const std::string& name) {
    std::vector<std::string> names;
    std::string error;
    platform::SplitRegistryPath(key, names, error);
    const platform::RegNode* node = store_->Snapshot()->Find(names);
    const platform::RegValue* value = node ? node->FindValue(name) : nullptr;
    return value ? value->data : "<absent>";
  }

  // Members are destroyed in reverse order, so the store goes before the directory that holds its
  // files.
  TempDir dir_;
  platform::RegistryPaths paths_;
  std::unique_ptr<platform::RegistryStore> store_;
};

// Only text and list values are returned; an expandable text, a number and binary data give the
// default as if they were absent. List entries are joined with a newline, and the list ends at its
// first empty entry, which is why "multi gap" yields just "a". "SZ" shows that value names ignore
// case.
TEST_F(GRegKeyTest, GetStringTakesTextAndListsOnly) {
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  ASSERT_TRUE(key.IsOpen());
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"sz", "text"},          {"SZ", "text"},   {"multi", "a\nb"},   {"multi gap", "a"}, {"multi empty", ""},
      {"expand", "default"},   {"dword", "default"}, {"binary", "default"}, {"absent", "default"},
  };
  for (const Case& c : cases) EXPECT_STREQ(key.GetString(c.name, "default"), c.expected) << c.name;

  // The pointer is read again after two lookups that fail, so a failed lookup that overwrote the
  // key's buffer would show.
  const char* kept = key.GetString("sz", nullptr);
  EXPECT_EQ(key.GetString("expand", nullptr), nullptr);
  EXPECT_EQ(key.GetString("absent", nullptr), nullptr);
  EXPECT_STREQ(kept, "text");  // a null default leaves the buffer alone
}

// The default 7 differs from both 42 and 5, so each result tells where it came from: the text "5"
// is not converted to a number. GetType gives -1 for an absent value, which no real type uses.
TEST_F(GRegKeyTest, GetDWORDTakesDwordsOnly) {
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  EXPECT_EQ(key.GetDWORD("dword", 7), 42u);
  EXPECT_EQ(key.GetDWORD("five", 7), 7u);
  EXPECT_EQ(key.GetDWORD("binary", 7), 7u);
  EXPECT_EQ(key.GetDWORD("absent", 7), 7u);
  EXPECT_EQ(key.GetType("dword"), static_cast<int>(REG_DWORD));
  EXPECT_EQ(key.GetType("expand"), static_cast<int>(REG_EXPAND_SZ));
  EXPECT_EQ(key.GetType("absent"), -1);
  EXPECT_EQ(key.CountValues(), 8);
  EXPECT_EQ(key.CountSubKeys(), 2);
}

// The fourth constructor argument turns the fallback on: characters are cut from the end of the
// last component until a key opens or the floor is reached. "abz" fails although "ab" exists below
// the root, because without a backslash the name may not become shorter than three characters.
TEST_F(GRegKeyTest, OpenFallbackShortensTheLastComponentToItsFloor) {
  struct Case {
    const char* path;
    bool opens;
    const char* opened_path;
  } cases[] = {
      {"SOFTWARE\\Inst\\abcde", true, "SOFTWARE\\Inst\\ab"},  // abcd, abc, ab
      {"SOFTWARE\\Inst\\xyzzy", false, nullptr},              // only "x" exists: stops at 2 characters
      {"abcde", true, "abc"},                                  // no backslash: floor 3
      {"abz", false, nullptr},
  };
  for (const Case& c : cases) {
    GRegKey key(HKEY_LOCAL_MACHINE, c.path, false, true);
    EXPECT_EQ(key.IsOpen(), c.opens) << c.path;
    if (c.opens) {
      // GetPath tells the path that opened, not the one asked for, so a caller can see that a
      // shorter key was used.
      EXPECT_STREQ(key.GetPath(), c.opened_path);
    } else {
      // A key that did not open can still be called: text reads give their default and counts give
      // -1.
      EXPECT_EQ(key.GetLastError(), static_cast<int32_t>(platform::kErrorFileNotFound));
      EXPECT_STREQ(key.GetString("which", "none"), "none");
      EXPECT_EQ(key.CountValues(), -1);
    }
  }
  GRegKey without(HKEY_LOCAL_MACHINE, "SOFTWARE\\Inst\\abcde");
  EXPECT_FALSE(without.IsOpen());
}

// Subkeys come sorted, Alpha before beta against the order in kConfig, while values keep the order
// of the file: "sz" is first, though "binary" would sort before it. An index one past the end
// gives null.
TEST_F(GRegKeyTest, EnumKeyInOrderUpTo255Characters) {
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  EXPECT_STREQ(key.EnumKey(0), "Alpha");
  EXPECT_STREQ(key.EnumKey(1), "beta");
  EXPECT_EQ(key.EnumKey(2), nullptr);
  EXPECT_STREQ(key.EnumValue(0), "sz");
  EXPECT_EQ(key.EnumValue(8), nullptr);

  GRegKey created(HKEY_LOCAL_MACHINE, "SOFTWARE\\Long", true);
  ASSERT_TRUE(created.IsOpen());
  // 255 characters is the longest key name the store accepts, so the two names test both sides of
  // the limit. The refused one must leave no entry behind, which the null at index 1 confirms.
  GRegKey fits(created, std::string(255, 'a').c_str(), true);
  GRegKey too_long(created, std::string(256, 'b').c_str(), true);
  ASSERT_TRUE(fits.IsOpen());
  EXPECT_FALSE(too_long.IsOpen());  // the store holds no key name it could not read back
  EXPECT_EQ(too_long.GetLastError(), static_cast<int32_t>(platform::kErrorInvalidParameter));
  EXPECT_EQ(created.EnumKey(0), std::string(255, 'a'));
  EXPECT_EQ(created.EnumKey(1), nullptr);

  // A longer name still comes from the system's views (an extension in
  // mime.types); enumeration refuses it as the 256-character buffer would.
  platform::RegistryPaths paths = paths_;
  // The key name is the extension with its dot, so 255 letters make 256 characters, one more than
  // enumeration returns.
  paths.mime_types = dir_.Write("mime.types", "application/x-long " + std::string(255, 'e') + "\n");
  platform::RegistryStore store(paths);
  platform::RegistryStore::SetDefault(&store);
  GRegKey classes(HKEY_CLASSES_ROOT, "");
  ASSERT_TRUE(classes.IsOpen());
  EXPECT_EQ(classes.EnumKey(0), nullptr);
  EXPECT_EQ(classes.GetLastError(), static_cast<int32_t>(platform::kErrorMoreData));
  // The fixture's store becomes the default again before the local one goes out of scope.
  platform::RegistryStore::SetDefault(store_.get());
}

// Text is stored with its terminating zero and a list with one more zero at its end: "x\ny"
// becomes x, 0, y, 0, 0, five bytes. An empty list is two zeros and a null text is stored as an
// empty one. The number 7 takes four bytes, lowest first. Expected strings carry explicit lengths
// because they contain zeros.
TEST_F(GRegKeyTest, WritesGoToTheStateLayer) {
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Written", true);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_TRUE(key.SetString("list", "x\ny", REG_MULTI_SZ));
  EXPECT_TRUE(key.SetString("empty list", "", REG_MULTI_SZ));
  EXPECT_TRUE(key.SetString("null text", nullptr));
  EXPECT_TRUE(key.SetString("EventMessageFile", "/usr/lib/x", REG_EXPAND_SZ, true));
  EXPECT_TRUE(key.SetDWORD("TypesSupported", 7, REG_DWORD, true));
  const std::string path = "HKLM\\SOFTWARE\\Written";
  EXPECT_EQ(StoredData(path, "list"), std::string("x\0y\0\0", 5));
  EXPECT_EQ(StoredData(path, "empty list"), std::string("\0\0", 2));
  EXPECT_EQ(StoredData(path, "null text"), std::string("\0", 1));
  EXPECT_EQ(StoredData(path, "EventMessageFile"), std::string("/usr/lib/x\0", 11));
  EXPECT_EQ(StoredData(path, "TypesSupported"), std::string("\x07\0\0\0", 4));
  EXPECT_STREQ(key.GetString("list", nullptr), "x\ny");
  // The section is already in the state file when the setters have returned; no separate flush is
  // needed.
  EXPECT_NE(ReadFile(paths_.state).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Written]"), std::string::npos);
}

// The last argument of a setter chooses how failure is told: true gives a false result and the
// last error, its default raises a GFatalExc. The key was opened without the create flag, so it
// may only read.
TEST_F(GRegKeyTest, QuietWritesFailSilentlyAndLoudOnesRaise) {
  GRegKey read_only(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  EXPECT_FALSE(read_only.SetString("sz", "new", REG_SZ, true));
  EXPECT_EQ(read_only.GetLastError(), static_cast<int32_t>(platform::kErrorAccessDenied));
  ErrorLogCapture log;  // the raised error reports itself
  try {
    read_only.SetDWORD("dword", 1);
    FAIL() << "a loud write that fails must raise";
  } catch (GFatalExc* raised) {
    // The exception is thrown as a pointer, so the catcher has to delete it. The error reference
    // below stays valid only while this owner lives.
    std::unique_ptr<GFatalExc> owned(raised);
    const refptr<GErrMsg>& error = raised->GetError();
    EXPECT_EQ(error->GetCode(), "C019");
    const ErrorAttributes& attributes = error->Attributes();
    EXPECT_STREQ(attributes.Find("name")->text, "dword");
    EXPECT_STREQ(attributes.Find("keyname")->text, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test");
    EXPECT_STREQ(attributes.Find("reason")->text, "Access is denied.");
    EXPECT_NE(attributes.Find("user"), nullptr);
  }
  // The stored data ends in a zero byte, which c_str() drops for the comparison.
  EXPECT_STREQ(StoredData("HKLM\\SOFTWARE\\Test", "sz").c_str(), "text");

  GRegKey closed(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing");
  EXPECT_FALSE(closed.SetString("x", "y"));  // no handle: false, nothing raised
}

// The key opens while the state file is still absent, and the file is damaged afterwards by a
// section line without its closing bracket. The write has to read the file again, and it refuses
// instead of replacing content it cannot parse.
TEST_F(GRegKeyTest, AWriteRefusedByAMalformedStateFileGivesItsReason) {
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", true);
  ASSERT_TRUE(key.IsOpen());
  store_->SetErrorReporter([](const std::string&) {});  // the malformed file is expected here
  dir_.Write("var/state.reg", "Windows Registry Editor Version 5.00\n[HKLM\\broken\n");
  EXPECT_FALSE(key.SetString("x", "y", REG_SZ, true));
  EXPECT_EQ(key.GetLastError(), static_cast<int32_t>(platform::kErrorBadDb));
  EXPECT_STREQ(key.GetErrorText(), "The configuration registry database is corrupt.");
}

TEST_F(GRegKeyTest, CreateWithoutWriteAccessStillReads) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The ids are changed in a child because the change is permanent for the process. The group goes
  // first, since an unprivileged user could no longer change it. The exit code names the failed
  // step: 10 for the ids, 11 for reading, 12 for writing, 13 for creating. Ending with _exit skips
  // the destructors, so the child does not remove the directory the parent still uses.
  if (pid == 0) {
    // The state directory is root's and 0700: this account may not write it.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(10);
    store_->SetErrorReporter([](const std::string&) {});  // the unreadable state file is expected here
    GRegKey existing(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", true);
    if (!existing.IsOpen() || strcmp(existing.GetString("sz", ""), "text") != 0) _exit(11);
    if (existing.SetString("sz", "x", REG_SZ, true) || existing.GetLastError() != 5) _exit(12);
    GRegKey fresh(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fresh", true);
    if (fresh.IsOpen()) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A subkey takes its access from its parent. Below a parent opened for reading, a missing key is
// not created and an existing one opens but refuses writes, even when creation was asked for. The
// path keeps the spelling of the request, ALPHA, not the stored Alpha. A key below one that did
// not open does not open either.
TEST_F(GRegKeyTest, SubkeysAndKeysThatGo) {
  GRegKey parent(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  GRegKey child(parent, "ALPHA");
  EXPECT_TRUE(child.IsOpen());
  EXPECT_STREQ(child.GetPath(), "SOFTWARE\\Test\\ALPHA");
  GRegKey not_created(parent, "Gamma", true);  // the parent was opened for reading
  EXPECT_FALSE(not_created.IsOpen());
  EXPECT_STREQ(StoredData("HKLM\\SOFTWARE\\Test\\Gamma", "x").c_str(), "<absent>");
  GRegKey existing(parent, "beta", true);
  EXPECT_TRUE(existing.IsOpen());
  EXPECT_FALSE(existing.SetString("x", "y", REG_SZ, true));
  GRegKey missing(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing");
  GRegKey orphan(missing, "x");
  EXPECT_FALSE(orphan.IsOpen());

  GRegKey doomed(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doomed", true);
  ASSERT_TRUE(doomed.SetDWORD("n", 1));
  std::vector<std::string> names;
  std::string error;
  platform::SplitRegistryPath("HKLM\\SOFTWARE\\Doomed", names, error);
  // The key is deleted through the store while the handle stays open. From then on reads give
  // their default, and counts and writes fail with the key-deleted error.
  ASSERT_EQ(store_->DeleteKey(names), platform::kErrorSuccess);
  EXPECT_EQ(doomed.GetDWORD("n", 9), 9u);
  EXPECT_EQ(doomed.CountValues(), -1);
  EXPECT_EQ(doomed.GetLastError(), static_cast<int32_t>(platform::kErrorKeyDeleted));
  EXPECT_FALSE(doomed.SetDWORD("n", 2, REG_DWORD, true)) << "a write does not bring the deleted key back";
  EXPECT_EQ(doomed.GetLastError(), static_cast<int32_t>(platform::kErrorKeyDeleted));
  EXPECT_EQ(store_->Snapshot()->Find(names), nullptr);
}

// kConfig has nothing below HKEY_CLASSES_ROOT and the fixture leaves mime_types as it is, so the
// answer comes from the store's own view of content types.
TEST_F(GRegKeyTest, ContentTypesComeFromTheSystemTable) {
  GRegKey key(HKEY_CLASSES_ROOT, ".pdf");
  EXPECT_STREQ(key.GetString("Content Type", ""), "application/pdf");
}

}  // namespace
