/*
 * Tests RegistryStore, which merges several .reg files into one tree and writes changes back to a
 * state file. The layers are, from the bottom, views built from system files, config.reg, the
 * drop-ins in config.d, and the state. Tests write files into a temporary directory, open a store
 * on them and compare fresh snapshots. Some fork a second process with its own store, so that
 * locking, reloading and watches are tried across processes, with only the files in common.
 */
#include "platform/registry/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/last_error.h"
#include "platform/registry/registry_text.h"
#include "tests/fakes/temp_dir.h"

namespace platform {
namespace {

// A bad path fails the test through EXPECT but still returns, as a function with a return value
// cannot use ASSERT.
std::vector<std::string> Path(const std::string& text) {
  std::vector<std::string> names;
  std::string error;
  EXPECT_TRUE(SplitRegistryPath(text, names, error)) << error;
  return names;
}

// Registry strings carry their terminating NUL as part of the data, so expected values elsewhere
// are built with an explicit length, such as ("20\0", 3).
RegValue Sz(const std::string& name, const std::string& text) { return {name, kRegSz, text + '\0'}; }

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n";

class RegistryStoreTest : public ::testing::Test {
 protected:
  RegistryPaths Paths() const {
    RegistryPaths paths;
    paths.config = dir_ / "config.reg";
    paths.config_dir = dir_ / "config.d";
    paths.state = dir_ / "var/state.reg";
    // The extension pdf is listed under two types and text/plain has two extensions, which
    // SystemViewsLieBeneathTheFiles relies on.
    paths.mime_types = dir_.Write("mime.types", "# types\napplication/pdf\t\tpdf\ntext/plain txt text\nimage/x pdf\n");
    paths.os_release = dir_.Write("os-release", "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    return paths;
  }

  // The data of a value in a fresh snapshot, or "<absent>".
  static std::string Data(RegistryStore& store, const std::string& key, const std::string& name) {
    const RegNode* node = store.Snapshot()->Find(Path(key));
    // A missing key and a missing value both end up as "<absent>", so a check that must tell them
    // apart has to use Find itself.
    const RegValue* value = node ? node->FindValue(name) : nullptr;
    return value ? value->data : "<absent>";
  }

  TempDir dir_;
};

TEST_F(RegistryStoreTest, StateWinsOverConfigAndDropInsApplyInOrder) {
  dir_.Write("config.reg", std::string(kHeader) + "[HKLM\\S\\K]\n\"a\"=\"config\"\n\"b\"=\"config\"\n\"c\"=\"config\"\n");
  mkdir((dir_ / "config.d").c_str(), 0700);
  // 20-last is written before 10-first, so creation order cannot produce the expected result. By
  // name order, b goes from "config" to "10" to "20", while c is removed by the "c"=- line in
  // 10-first.
  dir_.Write("config.d/20-last.reg", std::string(kHeader) + "[HKLM\\S\\K]\n\"b\"=\"20\"\n");
  dir_.Write("config.d/10-first.reg", std::string(kHeader) + "[HKLM\\S\\K]\n\"b\"=\"10\"\n\"c\"=-\n");
  dir_.Write("config.d/ignored.txt", "not a registry file");
  RegistryStore store(Paths());
  EXPECT_EQ(Data(store, "HKLM\\S\\K", "b"), std::string("20\0", 3));
  EXPECT_EQ(Data(store, "HKLM\\S\\K", "c"), "<absent>");

  std::string config_before = ReadFile(dir_ / "config.reg");
  ASSERT_EQ(store.SetValue(Path("HKLM\\S\\K"), Sz("a", "state")), kErrorSuccess);
  // The name is given as B although the files spell it b, since value names match without regard
  // to case.
  ASSERT_EQ(store.DeleteValue(Path("HKLM\\S\\K"), "B"), kErrorSuccess);
  EXPECT_EQ(Data(store, "HKLM\\S\\K", "a"), std::string("state\0", 6));
  EXPECT_EQ(Data(store, "HKLM\\S\\K", "b"), "<absent>");
  // Deleting it again fails: the value still stands in config.reg, but the merged view no longer
  // has it.
  EXPECT_EQ(store.DeleteValue(Path("HKLM\\S\\K"), "b"), kErrorFileNotFound);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // Admin files are input only; changes go to the state file.
  EXPECT_EQ(ReadFile(dir_ / "config.reg"), config_before);

  // The state file records the deletion of what the admin layer holds.
  std::string state = ReadFile(dir_ / "var/state.reg");
  // Without this mark the next load would bring back b from the drop-ins. It keeps the caller's
  // spelling.
  EXPECT_NE(state.find("\"B\"=-"), std::string::npos) << state;
  struct stat st;
  // The test never makes the var directory, so the store has to create it along with the file,
  // which is readable by its owner only.
  ASSERT_EQ(stat((dir_ / "var/state.reg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second store (another process's view) reads the same.
  RegistryStore other(Paths());
  EXPECT_EQ(Data(other, "HKLM\\S\\K", "a"), std::string("state\0", 6));
  EXPECT_EQ(Data(other, "HKLM\\S\\K", "b"), "<absent>");
}

TEST_F(RegistryStoreTest, KeyDeletionHidesTheAdminKeyAndKeyCreationMakesParents) {
  dir_.Write("config.reg", std::string(kHeader) + "[HKLM\\S\\Old\\Deep]\n\"x\"=\"1\"\n");
  RegistryStore store(Paths());
  // The key comes from config.reg, so deleting it means recording a mark that hides it and
  // everything below it. The parent S stays.
  ASSERT_EQ(store.DeleteKey(Path("HKLM\\S\\Old")), kErrorSuccess);
  EXPECT_EQ(store.Snapshot()->Find(Path("HKLM\\S\\Old")), nullptr);
  EXPECT_NE(store.Snapshot()->Find(Path("HKLM\\S")), nullptr);
  EXPECT_EQ(store.DeleteKey(Path("HKLM\\S\\Old")), kErrorFileNotFound);
  // Root keys exist by definition and cannot be deleted.
  EXPECT_EQ(store.DeleteKey(Path("HKLM")), kErrorAccessDenied);

  ASSERT_EQ(store.CreateKey(Path("HKLM\\S\\New\\Sub")), kErrorSuccess);
  EXPECT_NE(store.Snapshot()->Find(Path("HKLM\\S\\New\\Sub")), nullptr);
  // A key that only the state layer held leaves no trace when deleted.
  ASSERT_EQ(store.DeleteKey(Path("HKLM\\S\\New")), kErrorSuccess);
  EXPECT_EQ(ReadFile(dir_ / "var/state.reg").find("New"), std::string::npos);
}

TEST_F(RegistryStoreTest, OneFileForBothLayersIsRewritten) {
  RegistryPaths paths = Paths();
  // Both layers point at one path, so a write must keep the admin content in that file: "a" has to
  // survive when "b" is added.
  paths.config = paths.state = dir_.Write("single.reg", std::string(kHeader) + "[HKLM\\S]\n\"a\"=\"1\"\n");
  // 0640 differs from the 0600 given to a new state file, so the check below can tell a kept mode
  // from a fresh one.
  chmod(paths.state.c_str(), 0640);
  RegistryStore store(paths);
  ASSERT_EQ(store.SetValue(Path("HKLM\\S"), Sz("b", "2")), kErrorSuccess);
  EXPECT_EQ(Data(store, "HKLM\\S", "a"), std::string("1\0", 2));
  EXPECT_EQ(Data(store, "HKLM\\S", "b"), std::string("2\0", 2));
  struct stat st;
  ASSERT_EQ(stat(paths.state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // an existing file keeps its mode
}

// The program names its files; a store given no state file reads what it was
// given and refuses writes rather than writing somewhere of its own choosing.
TEST_F(RegistryStoreTest, WithoutAStateFileWritesAreRefused) {
  RegistryPaths paths = Paths();
  paths.config = dir_.Write("config.reg", std::string(kHeader) + "[HKLM\\S]\n\"a\"=\"1\"\n");
  paths.config_dir.clear();
  paths.state.clear();
  TempDir working;
  std::filesystem::path old = std::filesystem::current_path();
  // An empty working directory would show up any file created under a relative or empty path.
  std::filesystem::current_path(working.path());
  RegistryStore store(paths);
  EXPECT_EQ(Data(store, "HKLM\\S", "a"), std::string("1\0", 2));
  EXPECT_EQ(store.SetValue(Path("HKLM\\S"), Sz("b", "2")), kErrorAccessDenied);
  EXPECT_EQ(store.CreateKey(Path("HKLM\\T")), kErrorAccessDenied);
  EXPECT_EQ(Data(store, "HKLM\\S", "b"), "<absent>");
  EXPECT_TRUE(std::filesystem::is_empty(working.path())) << "no lock or state file made here";
  // The working directory belongs to the whole process, so it is put back for later tests. The
  // checks above are EXPECTs and do not return early, so this line is reached even when they fail.
  std::filesystem::current_path(old);
}

TEST_F(RegistryStoreTest, MalformedFileKeepsThePreviousContentAndSaysWhere) {
  std::string config = dir_.Write("config.reg", std::string(kHeader) + "[HKLM\\S]\n\"a\"=\"good\"\n");
  RegistryStore store(Paths());
  std::vector<std::string> reported;
  store.SetErrorReporter([&](const std::string& message) { reported.push_back(message); });
  EXPECT_EQ(Data(store, "HKLM\\S", "a"), std::string("good\0", 5));

  dir_.Write("config.reg", std::string(kHeader) + "[HKLM\\S]\n\"a\"=\"changed\"\n\"b\"=dword:xyz\n");
  EXPECT_EQ(Data(store, "HKLM\\S", "a"), std::string("good\0", 5));
  // The message names the file and the line, and it stays in LoadErrors for as long as the file is
  // broken.
  std::vector<std::string> errors = store.LoadErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "registry store " + config + ": line 4: dword: needs 1 to 8 hexadecimal digits");
  ASSERT_EQ(reported.size(), 1u);  // reported once, however often it is read
  EXPECT_EQ(reported[0], errors[0]);

  // A corrected file is picked up by the same store and clears the error.
  dir_.Write("config.reg", std::string(kHeader) + "[HKLM\\S]\n\"a\"=\"fixed\"\n");
  EXPECT_EQ(Data(store, "HKLM\\S", "a"), std::string("fixed\0", 6));
  EXPECT_TRUE(store.LoadErrors().empty());
}

TEST_F(RegistryStoreTest, AStateFileBrokenAfterAWriteKeepsWhatWasWritten) {
  RegistryStore store(Paths());
  store.SetErrorReporter([](const std::string&) {});
  ASSERT_EQ(store.SetValue(Path("HKLM\\S"), Sz("a", "1")), kErrorSuccess);
  // The key line lacks its closing bracket. This store has already held good content for the file,
  // so it goes on serving that.
  dir_.Write("var/state.reg", std::string(kHeader) + "[HKLM\\S\n");
  EXPECT_EQ(Data(store, "HKLM\\S", "a"), std::string("1\0", 2));
  EXPECT_EQ(store.LoadErrors().size(), 1u);
}

TEST_F(RegistryStoreTest, MalformedStateFileIsNeverOverwritten) {
  mkdir((dir_ / "var").c_str(), 0700);
  std::string broken = std::string(kHeader) + "[HKLM\\S\n";
  dir_.Write("var/state.reg", broken);
  // Here the store never saw a good version of the state file. Writing would replace text it could
  // not read, so the write fails with kErrorBadDb and the bytes stay as they were.
  RegistryStore store(Paths());
  store.SetErrorReporter([](const std::string&) {});
  EXPECT_EQ(store.SetValue(Path("HKLM\\S"), Sz("a", "1")), kErrorBadDb);
  EXPECT_EQ(ReadFile(dir_ / "var/state.reg"), broken);
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kValuesEach = 200;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    // Each child builds its store after the fork, so the two writers have nothing in common but
    // the files on disk.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore store(Paths());
      int failures = 0;
      for (int i = 0; i < kValuesEach; ++i) {
        std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
        failures += store.SetValue(Path("HKLM\\S\\Shared"), Sz(name, std::to_string(i))) != kErrorSuccess;
      }
      // _exit skips destructors and the rest of the test program, which the child holds a copy of.
      // Its result reaches the parent only through the exit status.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryStore store(Paths());
  const RegNode* key = store.Snapshot()->Find(Path("HKLM\\S\\Shared"));
  ASSERT_NE(key, nullptr);
  // Both writers change the same key in the same file. If one saved a tree read before the other's
  // last write, values would vanish and the count would fall below 2 * 200 = 400.
  EXPECT_EQ(key->values().size(), static_cast<size_t>(kWriters * kValuesEach));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      const RegValue* value = key->FindValue("w" + std::to_string(writer) + "_" + std::to_string(i));
      ASSERT_NE(value, nullptr) << writer << " " << i;
      EXPECT_EQ(value->data, std::to_string(i) + '\0');
    }
  }
}

TEST_F(RegistryStoreTest, ReadersNeverSeeHalfAFile) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    RegistryStore store(Paths());
    for (int i = 0; i < 100; ++i) {
      // Long values make the file grow to some 20 KB, giving a reader more chance to catch a write
      // that is not atomic.
      if (store.SetValue(Path("HKLM\\S\\Busy"), Sz("v" + std::to_string(i), std::string(200, 'x'))) != 0) _exit(1);
    }
    _exit(0);
  }
  RegistryStore store(Paths());
  std::vector<std::string> reported;
  store.SetErrorReporter([&](const std::string& message) { reported.push_back(message); });
  size_t seen = 0;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, so the loop keeps reading until the
  // writer has ended and status is filled in.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const RegNode* key = store.Snapshot()->Find(Path("HKLM\\S\\Busy"));
    size_t count = key ? key->values().size() : 0;
    EXPECT_GE(count, seen);  // values only come, a reload never loses some
    seen = count;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(reported.empty()) << reported.front();
  // The writer is gone by now, so a fresh snapshot must hold its complete result, including writes
  // made after the last pass of the loop.
  EXPECT_EQ(store.Snapshot()->Find(Path("HKLM\\S\\Busy"))->values().size(), 100u);
}

// Sets a value from another process, with a store of its own.
void SetFromOtherProcess(const RegistryPaths& paths, const std::string& key, const std::string& name) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    RegistryStore store(paths);
    std::vector<std::string> names;
    std::string error;
    // The path is split directly and not through Path(), because a gtest failure recorded in the
    // child would not reach the parent.
    SplitRegistryPath(key, names, error);
    _exit(store.SetValue(names, {name, kRegSz, std::string("v\0", 2)}) == kErrorSuccess ? 0 : 1);
  }
  int status = 0;
  // These ASSERTs leave only this helper; the calling test carries on with the failure recorded.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RegistryStoreTest, WatchFiresForItsSubtreeOnlyAndStaysArmed) {
  RegistryPaths paths = Paths();
  RegistryStore store(paths);
  // The key exists before it is watched, so its creation is not among the changes the watch
  // reports.
  ASSERT_EQ(store.CreateKey(Path("HKLM\\S\\App")), kErrorSuccess);
  auto app = store.Watch(Path("HKLM\\S\\App"), true, kRegNotifyName | kRegNotifyLastSet);
  auto other = store.Watch(Path("HKLM\\S\\Other"), true, kRegNotifyName | kRegNotifyLastSet);

  // A change elsewhere in the same file: the other watch proves it was seen.
  SetFromOtherProcess(paths, "HKLM\\S\\Other", "x");
  // Waiting for the other watch first makes the negative check meaningful: the change has been
  // processed by then, and app still has no signal. A successful Wait also takes the signal, as
  // the last Consume on other shows.
  ASSERT_TRUE(other->Wait(5000));
  EXPECT_FALSE(app->Consume());

  // Deep lies below App and is new; the watch was opened with its subtree, so it fires.
  SetFromOtherProcess(paths, "HKLM\\S\\App\\Deep", "y");
  EXPECT_TRUE(app->Wait(5000));
  SetFromOtherProcess(paths, "HKLM\\S\\App", "z");
  EXPECT_TRUE(app->Wait(5000));  // re-armed after the first signal

  // Writes of this process signal before they return.
  ASSERT_EQ(store.DeleteValue(Path("HKLM\\S\\App"), "z"), kErrorSuccess);
  // The deleted value z was written by another process, so the store had to reload before deleting
  // it. Consume does not wait, which is why the signal must already be there.
  EXPECT_TRUE(app->Consume());
  EXPECT_FALSE(other->Consume());
}

TEST_F(RegistryStoreTest, WatchWithoutSubtreeSeesOnlyTheKeyItself) {
  RegistryStore store(Paths());
  ASSERT_EQ(store.CreateKey(Path("HKLM\\S\\App\\Sub")), kErrorSuccess);
  // This watch asks for key names only, directly below App. The value set in Sub is too deep and
  // the value set on App is no name change, so neither signals; creating App\Second does.
  auto names_only = store.Watch(Path("HKLM\\S\\App"), false, kRegNotifyName);
  ASSERT_EQ(store.SetValue(Path("HKLM\\S\\App\\Sub"), Sz("deep", "1")), kErrorSuccess);
  ASSERT_EQ(store.SetValue(Path("HKLM\\S\\App"), Sz("own", "1")), kErrorSuccess);
  EXPECT_FALSE(names_only->Consume());
  ASSERT_EQ(store.CreateKey(Path("HKLM\\S\\App\\Second")), kErrorSuccess);
  EXPECT_TRUE(names_only->Consume());
}

// The watcher thread reloads after every write it hears of; a write of this
// process must still signal before it returns, and only once.
TEST_F(RegistryStoreTest, WritesSignalBeforeTheyReturnWhileTheWatcherReloads) {
  RegistryStore store(Paths());
  ASSERT_EQ(store.CreateKey(Path("HKLM\\S\\App")), kErrorSuccess);
  auto names_only = store.Watch(Path("HKLM\\S\\App"), false, kRegNotifyName);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(store.CreateKey(Path("HKLM\\S\\App\\K" + std::to_string(i))), kErrorSuccess);
    ASSERT_TRUE(names_only->Consume()) << "key " << i;
    // A value write cannot signal a watch on names. A signal found after it would therefore be a
    // second one for the key created just before, raised by the watcher thread's reload.
    ASSERT_EQ(store.SetValue(Path("HKLM\\S\\App"), Sz("v", std::to_string(i))), kErrorSuccess);
    ASSERT_FALSE(names_only->Consume()) << "value " << i;
  }
}

TEST_F(RegistryStoreTest, SystemViewsLieBeneathTheFiles) {
  // The same extension is also in mime.types as text/plain, and the file's entry must win over
  // that system view.
  dir_.Write("config.reg", std::string(kHeader) + "[HKCR\\.txt]\n\"Content Type\"=\"text/x-mine\"\n");
  RegistryStore store(Paths());
  // mime.types lists pdf first under application/pdf and later under image/x; the first entry
  // counts.
  EXPECT_EQ(Data(store, "HKCR\\.pdf", "Content Type"), std::string("application/pdf\0", 16));
  EXPECT_EQ(Data(store, "HKCR\\.text", "Content Type"), std::string("text/plain\0", 11));
  EXPECT_EQ(Data(store, "HKCR\\.txt", "Content Type"), std::string("text/x-mine\0", 12));
  EXPECT_EQ(Data(store, "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName"),
            std::string("Debian GNU/Linux 12 (bookworm)\0", 31));
  // The last byte is left out of the size so that the buffer ends in a NUL even if the name fills
  // it.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // Only the part before the first dot is expected: a host named a.b gives "a", and a name without
  // dots is kept whole.
  std::string short_name(host, strcspn(host, "."));
  EXPECT_EQ(Data(store, "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "Hostname"), short_name + '\0');
}

// The font table lists the Windows families only for font files present.
TEST_F(RegistryStoreTest, TheFontTableMapsWindowsFamiliesToTheFontsPresent) {
  const char* key = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  RegistryPaths paths = Paths();
  paths.font_dir = dir_ / "fonts";
  std::filesystem::create_directories(dir_ / "fonts/dejavu");
  // Empty files are enough, as the table depends on which files exist and not on what is in them.
  dir_.Write("fonts/dejavu/DejaVuSans.ttf", "");
  dir_.Write("fonts/dejavu/DejaVuSerif-Bold.ttf", "");
  dir_.Write("config.reg", std::string(kHeader) + "[" + key + "]\n\"Arial (TrueType)\"=\"arial.ttf\"\n");
  RegistryStore store(paths);
  // The data is a path relative to the font directory, 21 characters and a NUL. Two Windows
  // families may share one file.
  EXPECT_EQ(Data(store, key, "Tahoma (TrueType)"), std::string("dejavu/DejaVuSans.ttf\0", 22));
  EXPECT_EQ(Data(store, key, "MS Sans Serif (TrueType)"), std::string("dejavu/DejaVuSans.ttf\0", 22));
  EXPECT_EQ(Data(store, key, "times new roman bold (TrueType)"), std::string("dejavu/DejaVuSerif-Bold.ttf\0", 28));
  EXPECT_EQ(Data(store, key, "Tahoma Bold (TrueType)"), "<absent>");  // no such file
  EXPECT_EQ(Data(store, key, "Courier New (TrueType)"), "<absent>");
  EXPECT_EQ(Data(store, key, "Arial (TrueType)"), std::string("arial.ttf\0", 10));  // the files win

  // With no font directory the table adds nothing. The key still exists in the first store because
  // config.reg has values in it, and is gone in the second, whose config is only the header.
  paths.font_dir = dir_ / "no-fonts";
  RegistryStore without(paths);
  EXPECT_NE(without.Snapshot()->Find(Path(key)), nullptr) << "the file's values make the key";
  paths.config = dir_.Write("empty.reg", kHeader);
  RegistryStore empty(paths);
  EXPECT_EQ(empty.Snapshot()->Find(Path(key)), nullptr) << "no font directory, no table";
}

TEST_F(RegistryStoreTest, ImportAppliesValuesAndDeletionsToTheState) {
  dir_.Write("config.reg", std::string(kHeader) + "[HKLM\\S\\Gone]\n[HKLM\\S\\K]\n\"old\"=\"1\"\n");
  RegistryStore store(Paths());
  RegNode layer;
  RegParseError error;
  // The parsed layer carries both deletions and new data. Importing it must keep the deletion
  // marks, since Gone and "old" live in config.reg and would otherwise show through.
  ASSERT_TRUE(ParseRegText(std::string(kHeader) + "[-HKLM\\S\\Gone]\n[HKLM\\S\\K]\n\"old\"=-\n\"new\"=dword:7\n",
                           layer, error));
  ASSERT_EQ(store.Import(layer), kErrorSuccess);
  EXPECT_EQ(store.Snapshot()->Find(Path("HKLM\\S\\Gone")), nullptr);
  EXPECT_EQ(Data(store, "HKLM\\S\\K", "old"), "<absent>");
  // A dword is stored low byte first, so 7 is the bytes 07 00 00 00.
  EXPECT_EQ(Data(store, "HKLM\\S\\K", "new"), std::string("\x07\0\0\0", 4));
}

// The store writes no key it could not read back: a state file it refused
// to read would refuse every later write too.
TEST_F(RegistryStoreTest, KeysBeyondTheRegistryLimitsAreNotWritten) {
  RegistryStore store(Paths());
  std::vector<std::string> deep = {"HKEY_LOCAL_MACHINE"};
  // The root counts as an element but not as a level, so kMaxRegKeyDepth + 2 elements are one
  // level too deep. resize keeps the root in front and fills the rest with "k".
  deep.resize(kMaxRegKeyDepth + 2, "k");
  std::vector<std::string> long_name = {"HKEY_LOCAL_MACHINE", std::string(kMaxRegKeyNameLength + 1, 'n')};
  for (const auto& path : {deep, long_name}) {
    EXPECT_EQ(store.CreateKey(path), kErrorInvalidParameter);
    EXPECT_EQ(store.SetValue(path, Sz("a", "1")), kErrorInvalidParameter);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  }
  // The refusal comes before anything is written, so the state file does not even exist.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "var/state.reg"));
  // Removing one level and one character brings both paths exactly to the limit, where writing
  // must work and the result must read back.
  deep.pop_back();
  long_name.back().pop_back();
  for (const auto& path : {deep, long_name}) {
    ASSERT_EQ(store.SetValue(path, Sz("a", "1")), kErrorSuccess);
    EXPECT_EQ(store.Snapshot()->Find(path)->FindValue("a")->data, std::string("1\0", 2));
  }
  EXPECT_TRUE(store.LoadErrors().empty());
}

TEST_F(RegistryStoreTest, UnwritableStateIsReported) {
  RegistryPaths paths = Paths();
  // No directory can be made beneath a regular file, so this path cannot be created, even by root.
  // A permission check would not stop root and could not serve here.
  paths.state = dir_.Write("plain-file", "") + "/state.reg";  // below a regular file
  RegistryStore store(paths);
  EXPECT_EQ(store.SetValue(Path("HKLM\\S"), Sz("a", "1")), kErrorPathNotFound);
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace platform
