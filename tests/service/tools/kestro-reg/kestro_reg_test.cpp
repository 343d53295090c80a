// kestro-reg run as a program, end to end, on a temporary store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/registry/secret_scramble.h"
#include "tests/fakes/temp_dir.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A running kestro-reg with pipes to its standard input, output and error.
class Program {
 public:
  Program(const std::string& config, const std::string& state, const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      std::vector<std::string> all = {KESTRO_REG_PROGRAM, "--config", config, "--state", state};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& arg : all) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }

  void Input(const std::string& text) {
    (void)!write(in_, text.data(), text.size());
    close(in_);
    in_ = -1;
  }

  // Reads from the output (or error) until `text` appeared; false after `timeout_ms`.
  bool WaitFor(bool error_stream, const std::string& text, int timeout_ms) {
    std::string& seen = error_stream ? err_text_ : out_text_;
    pollfd fd = {error_stream ? err_ : out_, POLLIN, 0};
    while (seen.find(text) == std::string::npos) {
      if (poll(&fd, 1, timeout_ms) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(fd.fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  Result Finish() {
    if (in_ >= 0) Input("");
    Result result;
    for (std::string* text : {&out_text_, &err_text_}) {
      int fd = text == &out_text_ ? out_ : err_;
      char buffer[4096];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = out_text_;
    result.err = err_text_;
    return result;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
};

constexpr const char* kKey = "HKLM\\SOFTWARE\\Tuvik Software\\Kestro";

class KestroRegTest : public ::testing::Test {
 protected:
  KestroRegTest() {
    config_ = dir_.Write("config.reg",
                         "Windows Registry Editor Version 5.00\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Kestro]\n"
                         "\"Loglevel\"=dword:00000003\n"
                         "\"ProxyAuth\"=\"&[c2VjcmV0c2VjcmV0]\"\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Kestro\\Inbox]\n"
                         "\"url\"=\"null\"\n");
    state_ = dir_ / "state/registry.reg";
  }

  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    Program program(config_, state_, args);
    program.Input(input);
    return program.Finish();
  }

  TempDir dir_;
  std::string config_;
  std::string state_;
};

TEST_F(KestroRegTest, SetThenGetEveryType) {
  struct Case {
    const char* type;
    std::vector<std::string> data;
    const char* printed;
  } cases[] = {
      {"sz", {"/var/log/caf\xC3\xA9.log"}, "/var/log/caf\xC3\xA9.log\n"},
      {"expand_sz", {"%TEMP%/x"}, "%TEMP%/x\n"},
      {"dword", {"0x2a"}, "42\n"},
      {"qword", {"18446744073709551615"}, "18446744073709551615\n"},
      {"multi_sz", {"a", "b c"}, "a\nb c\n"},
      {"binary", {"01,ff,20"}, "01,ff,20\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> set = {"set", kKey, std::string("v_") + c.type, "--type", c.type};
    set.insert(set.end(), c.data.begin(), c.data.end());
    Result written = Run(set);
    ASSERT_EQ(written.status, 0) << c.type << ": " << written.err;
    Result read = Run({"get", kKey, std::string("V_") + c.type});
    EXPECT_EQ(read.status, 0) << c.type << ": " << read.err;
    EXPECT_EQ(read.out, c.printed) << c.type;
  }
  EXPECT_EQ(Run({"get", "HKCR\\.pdf", "Content Type"}).out, "application/pdf\n");
  struct stat st;
  ASSERT_EQ(stat(state_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((state_ + ".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ / "state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the directory it made for the state";
  EXPECT_EQ(ReadFile(config_).find("v_"), std::string::npos);  // the admin file is never written
}

TEST_F(KestroRegTest, BadInputGetsAClearMessage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"set", kKey, "n", "--type", "dword", "abc"}, 1, "\"abc\" is no dword"},
      {{"set", kKey, "n", "--type", "dword", "0x100000000"}, 1, "is no dword"},
      {{"set", kKey, "n", "--type", "word", "1"}, 1, "unknown type \"word\""},
      {{"set", kKey, "n", "--type", "binary", "0g"}, 1, "hexadecimal bytes"},
      {{"set", kKey, "n", "--type", "multi_sz", "a", "", "b"}, 1, "cannot be empty"},
      {{"set", kKey, "n", "a", "b"}, 1, "exactly one"},
      {{"get", kKey, "nothing"}, 1, "no value \"nothing\""},
      {{"get", "HKXX\\A", "x"}, 1, "unknown root"},
      {{"enum", "HKLM\\SOFTWARE\\Missing"}, 1, "no key"},
      {{"delete", "HKLM\\SOFTWARE\\Missing"}, 1, "no key"},
      {{"delete", "HKLM"}, 1, "a root key (HKLM) cannot be deleted"},
      {{"frobnicate"}, 2, "usage: kestro-reg"},
      {{}, 2, "usage: kestro-reg"},
  };
  for (const Case& c : cases) {
    Result result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(state_));  // nothing was written
}

TEST_F(KestroRegTest, EnumDeleteExportAndImport) {
  ASSERT_EQ(Run({"set", std::string(kKey) + "\\Archive", "url", "ftp://host/in/"}).status, 0);
  Result listed = Run({"enum", kKey});
  EXPECT_EQ(listed.out, "Archive\\\nInbox\\\n\"Loglevel\"=dword:00000003\n\"ProxyAuth\"=\"&[c2VjcmV0c2VjcmV0]\"\n");

  ASSERT_EQ(Run({"delete", kKey, "loglevel"}).status, 0);
  ASSERT_EQ(Run({"delete", std::string(kKey) + "\\Inbox"}).status, 0);
  Result exported = Run({"export", kKey});
  ASSERT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out,
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Kestro]\n"
            "\"ProxyAuth\"=\"&[c2VjcmV0c2VjcmV0]\"\n\n"  // a stored secret stays scrambled
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Kestro\\Archive]\n"
            "\"url\"=\"ftp://host/in/\"\n\n");

  // What export writes, import reads back into another store identically.
  std::string file = dir_.Write("exported.reg", exported.out);
  std::string other_state = dir_ / "other.reg";
  Program import(dir_ / "no-config.reg", other_state, {"import", file});
  ASSERT_EQ(import.Finish().status, 0);
  Program again(dir_ / "no-config.reg", other_state, {"export", kKey});
  EXPECT_EQ(again.Finish().out, exported.out);

  // Deletions in an imported file apply too; a malformed file imports nothing.
  std::string deletions = dir_.Write("del.reg",
                                     "Windows Registry Editor Version 5.00\n"
                                     "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Kestro\\Archive]\n");
  ASSERT_EQ(Run({"import", deletions}).status, 0);
  EXPECT_EQ(Run({"enum", kKey}).out, "\"ProxyAuth\"=\"&[c2VjcmV0c2VjcmV0]\"\n");
  std::string state_before = ReadFile(state_);
  Result bad = Run({"import", "-"}, "Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"a\"=dword:zz\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("-: line 3: dword:"), std::string::npos) << bad.err;
  EXPECT_EQ(ReadFile(state_), state_before);
}

TEST_F(KestroRegTest, ImportsAWindowsExport) {
  const std::string fixture = KESTRO_TESTS_DIR "/platform/registry/fixtures/windows_export.reg";
  ASSERT_EQ(Run({"import", fixture}).status, 0);
  const std::string key = "HKLM\\SOFTWARE\\Tuvik Software\\Export";
  EXPECT_EQ(Run({"get", key, "Count"}).out, "42\n");
  EXPECT_EQ(Run({"get", key, "Plain"}).out, "C:\\Data\\in \"quoted\" Caf\xC3\xA9 \xE2\x82\xAC ?\n");
  EXPECT_EQ(Run({"get", key, "@"}).out, "default text\n");
  EXPECT_EQ(Run({"get", key, "List"}).out, "a\nbc\n");
}

TEST_F(KestroRegTest, MalformedConfigIsNamedWithItsLine) {
  dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n[HKLM\\A\n");
  Result result = Run({"get", "HKCR\\.pdf", "Content Type"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("registry store " + config_ + ": line 2: a key line must end in ']'"), std::string::npos)
      << result.err;
}

TEST_F(KestroRegTest, ScrambleReadsTheSecretFromStandardInput) {
  Result result = Run({"scramble"}, "p@ss:w0rd\n");
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_TRUE(result.out.starts_with("&[") && result.out.ends_with("]\n")) << result.out;
  EXPECT_EQ(result.out.find("p@ss"), std::string::npos);
  std::string scrambled = result.out.substr(0, result.out.size() - 1);
  EXPECT_STREQ(UnscrambleSecret(scrambled.c_str(), nullptr), "p@ss:w0rd");
  EXPECT_EQ(Run({"scramble"}, "").status, 1);
}

TEST_F(KestroRegTest, ScrambleUsesTheKeyMaterialOfTheStoreItIsGiven) {
  config_ = dir_.Write("site.reg",
                       "Windows Registry Editor Version 5.00\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software]\n"
                       "\"ScrambleKey\"=\"this site's own key\"\n");
  Result result = Run({"scramble"}, "p@ss:w0rd\n");
  ASSERT_EQ(result.status, 0) << result.err;
  std::string scrambled = result.out.substr(0, result.out.size() - 1);
  EXPECT_STREQ(UnscrambleSecretWithKey("this site's own key", scrambled.c_str(), nullptr), "p@ss:w0rd");
}

TEST_F(KestroRegTest, WatchPrintsALinePerChangeBelowItsKey) {
  Program watch(config_, state_, {"watch", kKey, "--count", "2"});
  ASSERT_TRUE(watch.WaitFor(true, "watching", 5000));
  ASSERT_EQ(Run({"set", std::string(kKey) + "\\Inbox", "initialdelay", "--type", "dword", "5"}).status, 0);
  ASSERT_TRUE(watch.WaitFor(false, "changed\n", 5000));
  ASSERT_EQ(Run({"delete", kKey, "Loglevel"}).status, 0);
  Result result = watch.Finish();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string(kKey) + " changed\n" + kKey + " changed\n");
}

}  // namespace

namespace {

// No verb shows a password in the clear, whether it is stored plain or in a
// URL; what export prints still imports to values the readers take.
TEST_F(KestroRegTest, NoVerbShowsAStoredSecretInTheClear) {
  config_ = dir_.Write("secrets.reg",
                       "Windows Registry Editor Version 5.00\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Kestro]\n"
                       "\"ProxyAuth\"=\"proxyuser:Pr0xyPass\"\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Kestro\\Up]\n"
                       "\"url\"=\"ftp://ann:UrlPass@ftp.example/in\"\n"
                       "\"Authentication\"=\"bob:AuthPass\"\n"
                       "\"Directory Authentication\"=\"cn=svc,dc=example:DirPass\"\n"
                       "\"mounts\"=hex(7):5c,00,5c,00,73,00,20,00,4d,00,6f,00,75,00,6e,00,74,00,50,00,61,00,73,00,73,\\\n"
                       "  00,00,00,00,00\n");
  const std::string up = std::string(kKey) + "\\Up";
  const std::vector<std::vector<std::string>> verbs = {
      {"get", kKey, "ProxyAuth"}, {"get", up, "url"}, {"get", up, "authentication"}, {"get", up, "mounts"},
      {"get", up}, {"enum", up}, {"export", kKey}, {"export"}};
  for (const auto& verb : verbs) {
    Result result = Run(verb);
    ASSERT_EQ(result.status, 0) << verb[0] << " " << result.err;
    for (const char* secret : {"Pr0xyPass", "UrlPass", "AuthPass", "MountPass", "DirPass"}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << verb[0] << " " << verb.size() << ":\n" << result.out;
    }
  }
  EXPECT_EQ(Run({"get", up, "url"}).out, "ftp://ann:***@ftp.example/in\n");
  std::string shown = Run({"get", kKey, "ProxyAuth"}).out;
  ASSERT_TRUE(shown.starts_with("&[")) << shown;
  EXPECT_STREQ(UnscrambleSecret(shown.substr(0, shown.size() - 1).c_str(), nullptr), "proxyuser:Pr0xyPass");
  // Exported and imported, the secret reads back as the same password.
  std::string exported = dir_.Write("exported.reg", Run({"export", kKey}).out);
  config_ = dir_.Write("empty.reg", "Windows Registry Editor Version 5.00\n");
  ASSERT_EQ(Run({"import", exported}).status, 0);
  shown = Run({"get", up, "mounts"}).out;
  EXPECT_STREQ(UnscrambleSecret(shown.substr(0, shown.size() - 1).c_str(), nullptr), "\\\\s MountPass");
}

}  // namespace

namespace {

// HKEY_LOCAL_MACHINE and `depth` keys of this name below it, as a .reg file writes it.
std::string DeepKey(size_t depth, const std::string& name) {
  std::string path = "HKEY_LOCAL_MACHINE";
  for (size_t i = 0; i < depth; ++i) path += "\\" + name;
  return path;
}

std::vector<std::string> TemporaryFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(entry.path());
  }
  return found;
}

// Keys deeper or names longer than the registry allows: a file holding one
// is named with its line and read no further, whether the program reads it
// at start or imports it; a file that imports nothing writes nothing.
TEST_F(KestroRegTest, KeysBeyondTheRegistryLimitsAreRefusedWithFileAndLine) {
  ASSERT_EQ(Run({"set", kKey, "kept", "yes"}).status, 0);
  const std::string state_before = ReadFile(state_);
  const std::string admin = config_;
  struct Case {
    std::string key;
    std::string words;
  } cases[] = {
      {DeepKey(200000, "a"), "line 2: the key is 200000 levels deep"},
      {DeepKey(50000, "a"), "line 2: the key is 50000 levels deep"},
      {DeepKey(513, "a"), "line 2: the key is 513 levels deep"},
      {DeepKey(2, std::string(256, 'n')), "line 2: the key name \"nnnn"},
  };
  for (const Case& c : cases) {
    const std::string file =
        dir_.Write("deep.reg", "Windows Registry Editor Version 5.00\n[" + c.key + "]\n\"v\"=\"x\"\n");
    config_ = file;
    Result started = Run({"get", kKey, "kept"});
    EXPECT_EQ(started.status, 0) << c.words;
    EXPECT_NE(started.err.find("registry store " + file + ": " + c.words), std::string::npos) << started.err.substr(0, 300);
    config_ = admin;
    Result imported = Run({"import", file});
    EXPECT_EQ(imported.status, 1) << c.words;
    EXPECT_NE(imported.err.find(file + ": " + c.words), std::string::npos) << imported.err.substr(0, 300);
    EXPECT_NE(imported.err.find("(nothing imported)"), std::string::npos) << imported.err.substr(0, 300);
    EXPECT_EQ(ReadFile(state_), state_before) << c.words;
    EXPECT_EQ(TemporaryFilesIn(dir_ / "state"), std::vector<std::string>()) << c.words;
  }
  Result set = Run({"set", DeepKey(513, "a"), "v", "x"});
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("the key is 513 levels deep"), std::string::npos) << set.err.substr(0, 300);

  // The deepest key and the longest name there may be are imported, read and exported.
  const std::string deepest = DeepKey(512, "a") + "\\" + std::string(255, 'n');
  const std::string file = dir_.Write("deepest.reg", "Windows Registry Editor Version 5.00\n[" + deepest + "]\n\"v\"=\"x\"\n");
  ASSERT_EQ(Run({"import", file}).status, 1) << "513 levels with the name";
  const std::string fits = DeepKey(511, "a") + "\\" + std::string(255, 'n');
  dir_.Write("deepest.reg", "Windows Registry Editor Version 5.00\n[" + fits + "]\n\"v\"=\"x\"\n");
  Result imported = Run({"import", file});
  ASSERT_EQ(imported.status, 0) << imported.err.substr(0, 300);
  EXPECT_EQ(Run({"get", fits, "v"}).out, "x\n");
  EXPECT_NE(Run({"export"}).out.find("[" + fits + "]\n\"v\"=\"x\"\n"), std::string::npos);
}

// The file size limit makes the write of the state fail half way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    saved_handler_ = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing the writer
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_;
};

TEST_F(KestroRegTest, AWriteThatFailsLeavesNoTemporaryFile) {
  ASSERT_EQ(Run({"set", kKey, "kept", "yes"}).status, 0);
  const std::string state_before = ReadFile(state_);
  std::string text = "Windows Registry Editor Version 5.00\n[HKLM\\SOFTWARE\\Big]\n";
  for (int i = 0; i < 1000; ++i) text += "\"value" + std::to_string(i) + "\"=\"some text\"\n";
  const std::string file = dir_.Write("big.reg", text);
  Result result;
  {
    FileSizeLimit limit(4096);
    result = Run({"import", file});
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot write " + state_), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(state_), state_before);
  EXPECT_EQ(TemporaryFilesIn(dir_ / "state"), std::vector<std::string>());
}

// One key of a hundred thousand values: read, changed in place, and thinned
// out by an import, each value keeping its place.
TEST_F(KestroRegTest, OneKeyWithAHundredThousandValues) {
  constexpr int kValues = 100000;
  const std::string key = "HKLM\\SOFTWARE\\Many";
  std::string text = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many]\n";
  for (int i = 0; i < kValues; ++i) text += "\"value" + std::to_string(i) + "\"=\"text " + std::to_string(i) + "\"\n";
  config_ = dir_.Write("many.reg", text);
  EXPECT_EQ(Run({"get", key, "VALUE99999"}).out, "text 99999\n");
  ASSERT_EQ(Run({"set", key, "Value50000", "changed"}).status, 0);
  EXPECT_EQ(Run({"get", key, "value50000"}).out, "changed\n");
  std::string deletions = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many]\n";
  for (int i = 0; i < kValues; i += 2) deletions += "\"VALUE" + std::to_string(i) + "\"=-\n";
  ASSERT_EQ(Run({"import", dir_.Write("deletions.reg", deletions)}).status, 0);

  Result listed = Run({"enum", key});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = listed.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(listed.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(kValues / 2));
  EXPECT_EQ(lines.front(), "\"value1\"=\"text 1\"");
  EXPECT_EQ(lines[24999], "\"value49999\"=\"text 49999\"");
  EXPECT_EQ(lines.back(), "\"value99999\"=\"text 99999\"");
  EXPECT_EQ(Run({"get", key, "value50000"}).status, 1);
  ASSERT_EQ(Run({"set", key, "value50001", "changed"}).status, 0);
  EXPECT_EQ(Run({"get", key, "VALUE50001"}).out, "changed\n");
  EXPECT_NE(Run({"enum", key}).out.find("\"value49999\"=\"text 49999\"\n\"value50001\"=\"changed\"\n"), std::string::npos);
}

}  // namespace
