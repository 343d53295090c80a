// The kestro program as a user meets it: its command line, a unit file that
// systemd accepts, and a run that stops on Ctrl+C or systemd's SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/process/process_run.h"
#include "platform/base/unique_fd.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"

extern char** environ;

namespace {

constexpr int kTimeoutMs = 10000;

// Runs kestro to its end; `stderr_only` keeps standard error and drops standard output.
platform::ProcessResult Kestro(std::vector<std::string> args, bool stderr_only = false) {
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   stderr_only ? "exec \"$0\" \"$@\" 2>&1 >/dev/null" : "exec \"$0\" \"$@\" 2>&1",
                                   KESTRO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return platform::RunProcess(argv, kTimeoutMs);
}

// kestro running in the background, its standard output read as it comes.
class RunningKestro {
 public:
  explicit RunningKestro(std::vector<std::string> args) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    output_.reset(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(KESTRO_BINARY)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, KESTRO_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
  }
  ~RunningKestro() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Reads output until it holds `text`; false at the time limit.
  bool WaitForOutput(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (text_.find(text) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd p{output_.get(), POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(output_.get(), buffer, sizeof buffer);
      if (n <= 0) return false;
      text_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  void Signal(int signal) { kill(pid_, signal); }

  // What is left of the output of a program that has ended.
  void ReadToEnd() {
    char buffer[4096];
    for (ssize_t n; (n = read(output_.get(), buffer, sizeof buffer)) > 0;) text_.append(buffer, static_cast<size_t>(n));
  }

  // The exit code, or -1 when it did not exit normally within the time limit.
  int WaitForExit() {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      usleep(5000);
    }
    exited_ = true;
    ReadToEnd();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return text_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  platform::UniqueFd output_;
  std::string text_;
};

TEST(KestroCommandTest, WithoutACommandPrintsTheUsageOnStandardErrorAndExits1) {
  platform::ProcessResult result = Kestro({}, true);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output.rfind("Kestro ver 2.9.9, Dec 14 2015\nContains strovane runtime engine version 3.2.12\n\n"
                                "Usage: kestro [command]\n",
                                0),
            0u)
      << result.output;
  EXPECT_NE(result.output.find("            interactive [name]  run kestro interactively\n\nName defaults to Kestro\n"),
            std::string::npos);
}

TEST(KestroCommandTest, AnUnknownCommandIsNamedOnStandardErrorAndFails) {
  platform::ProcessResult result = Kestro({"start", "k1"}, true);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, "Illegal command 'start' specified.\n");
}

TEST(KestroCommandTest, AnIllegalServiceNameIsRefused) {
  TempDir units;
  ScopedEnv unit_dir("KESTRO_UNIT_DIR", units.path());
  for (const char* name : {"../evil", "a b", ".x"}) {
    platform::ProcessResult result = Kestro({"install", name}, true);
    EXPECT_EQ(result.exit_code, 2) << name;
    EXPECT_EQ(result.output.rfind(std::string("Illegal service name '") + name + "'", 0), 0u) << result.output;
  }
  EXPECT_TRUE(std::filesystem::is_empty(units.path()));
}

TEST(KestroCommandTest, InstallWritesAUnitThatSystemdAcceptsAndUninstallRemovesIt) {
  TempDir units;
  ScopedEnv unit_dir("KESTRO_UNIT_DIR", units.path());
  // From a directory with a blank in its name, which the unit must quote.
  TempDir programs;
  std::filesystem::create_directory(programs / "my apps");
  std::string program = programs / "my apps/kestro";
  std::filesystem::copy_file(KESTRO_BINARY, program);

  platform::ProcessResult installed = platform::RunProcess({program, "INSTALL", "k1"}, kTimeoutMs);
  EXPECT_EQ(installed.exit_code, 0) << installed.output;
  EXPECT_EQ(installed.output.rfind("k1 v 2.9.9 installed as a service!\n", 0), 0u) << installed.output;
  std::string unit = ReadFile(units / "k1.service");
  EXPECT_NE(unit.find("ExecStart=\"" + program + "\" running_as_service k1\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Description=k1 v 2.9.9\n"), std::string::npos) << unit;

  platform::ProcessResult verified =
      platform::RunProcess({"/usr/bin/systemd-analyze", "verify", units / "k1.service"}, kTimeoutMs);
  EXPECT_TRUE(verified.Succeeded()) << verified.output;
  EXPECT_EQ(verified.output.find("k1.service"), std::string::npos) << "no complaint about the unit: " << verified.output;

  platform::ProcessResult again = Kestro({"install", "k1"});
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_EQ(again.output, "Could not register service: The specified service already exists.\n");

  platform::ProcessResult removed = Kestro({"Uninstall", "k1"});
  EXPECT_EQ(removed.exit_code, 0);
  EXPECT_EQ(removed.output, "k1 is no longer running as a service!\n");
  EXPECT_FALSE(std::filesystem::exists(units / "k1.service"));

  platform::ProcessResult missing = Kestro({"uninstall", "k1"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.output, "Cannot find service 'k1' to uninstall!\n");
}

TEST(KestroCommandTest, TheNameDefaultsToKestro) {
  TempDir units;
  ScopedEnv unit_dir("KESTRO_UNIT_DIR", units.path());
  EXPECT_EQ(Kestro({"install"}).exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(units / "Kestro.service"));
  EXPECT_NE(ReadFile(units / "Kestro.service").find(" running_as_service Kestro\n"), std::string::npos);
}

TEST(KestroCommandTest, AMissingUnitDirectoryIsReported) {
  TempDir units;
  ScopedEnv unit_dir("KESTRO_UNIT_DIR", units / "missing");
  platform::ProcessResult result = Kestro({"install", "k1"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output.rfind("Could not open service manager: ", 0), 0u) << result.output;
}

// A registry store holding the service key of k1.
class KestroRunTest : public testing::Test {
 protected:
  KestroRunTest()
      : config_("KESTRO_REGISTRY_CONFIG", dir_ / "registry.reg"),
        state_("KESTRO_REGISTRY_STATE", dir_ / "state.reg") {}

  void WriteRegistry(const std::string& service_values, bool with_section = true) {
    std::string text =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1]\n" +
        service_values + "\n";
    if (with_section) {
      std::filesystem::create_directory(dir_ / "in");
      text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\drop]\n\"directory\"=" + Quoted(dir_ / "in") +
              "\n\"url\"=\"null\"\n";
    }
    dir_.Write("registry.reg", text);
  }
  // A .reg string.
  static std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '\\' || c == '"') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }
  std::string LogPattern() const { return "\"Logfile\"=" + Quoted(dir_ / "k1_%Y.log") + "\n"; }
  std::string LogFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind("k1_", 0) == 0) return ReadFile(entry.path());
    }
    return {};
  }

  TempDir dir_;
  ScopedEnv config_;
  ScopedEnv state_;
};

TEST_F(KestroRunTest, InteractiveLogsToTheConsoleAndTheFileAndEndsOnCtrlC) {
  WriteRegistry(LogPattern());
  RunningKestro kestro({"interactive", "k1"});
  ASSERT_TRUE(kestro.WaitForOutput("*** k1 v 2.9.9 starting! (using strovane 3.2.12) ***\n")) << kestro.output();
  kestro.Signal(SIGINT);
  EXPECT_EQ(kestro.WaitForExit(), 0) << kestro.output();
  EXPECT_NE(kestro.output().find("] ### k1 exits ###\n"), std::string::npos) << kestro.output();
  std::string log = LogFile();
  EXPECT_NE(log.find("] *** k1 v 2.9.9 starting! (using strovane 3.2.12) ***\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] ### k1 exits ###\n"), std::string::npos) << log;
}

TEST_F(KestroRunTest, EveryConsoleStopEndsTheServiceInOrder) {
  WriteRegistry("");
  for (int signal : {SIGQUIT, SIGHUP, SIGTERM}) {
    RunningKestro kestro({"interactive", "k1"});
    ASSERT_TRUE(kestro.WaitForOutput("starting!")) << kestro.output();
    kestro.Signal(signal);
    EXPECT_EQ(kestro.WaitForExit(), 0) << strsignal(signal);
    EXPECT_NE(kestro.output().find("] ### k1 exits ###\n"), std::string::npos) << strsignal(signal);
  }
}

TEST_F(KestroRunTest, AMissingServiceKeyIsLoggedAndTheServiceEnds) {
  dir_.Write("registry.reg", "Windows Registry Editor Version 5.00\n\n");
  RunningKestro kestro({"interactive", "k1"});
  EXPECT_EQ(kestro.WaitForExit(), 1);
  EXPECT_NE(kestro.output().find("] Got exception: Cannot open registry key "
                                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\n"),
            std::string::npos)
      << kestro.output();
  EXPECT_NE(kestro.output().find("] ### k1 exits ###\n"), std::string::npos);
}

TEST_F(KestroRunTest, UnderSystemdReportsItsStatesAndStopsOnSigterm) {
  WriteRegistry(LogPattern() + "\"Loglevel\"=dword:00000009\n");
  std::string socket_path = dir_ / "notify";
  platform::UniqueFd listener(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto next_report = [&] {
    pollfd p{listener.get(), POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) return std::string("(no report)");
    char buffer[1024];
    ssize_t n = recv(listener.get(), buffer, sizeof buffer, 0);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  };

  ScopedEnv notify("NOTIFY_SOCKET", socket_path);
  RunningKestro kestro({"running_as_service", "k1"});
  EXPECT_EQ(next_report(), "STATUS=Starting\nEXTEND_TIMEOUT_USEC=10000000");
  EXPECT_EQ(next_report(), "READY=1\nSTATUS=Running");
  // Stopped at once: the stop may come before the loop, during its first pass or in its wait.
  kestro.Signal(SIGTERM);
  EXPECT_EQ(next_report(), "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=5000000");
  EXPECT_EQ(next_report(), "STATUS=Stopped");
  EXPECT_EQ(kestro.WaitForExit(), 0) << kestro.output();
  EXPECT_EQ(kestro.output(), "") << "a service writes to its log, not to the console";
  const std::string log = LogFile();
  EXPECT_NE(log.find("] Monitoring 1 directory\n"), std::string::npos) << log;
  // Whenever the stop came, it ended the wait itself, not a later time-out.
  EXPECT_NE(log.find("] Sleeping ended due to app exit\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] ### k1 exits ###\n"), std::string::npos);
}

TEST_F(KestroRunTest, InteractiveMonitorsItsSectionPlansItsWaitsAndStopsOnCtrlC) {
  WriteRegistry("\"Loglevel\"=dword:00000009\n");
  RunningKestro kestro({"interactive", "k1"});
  ASSERT_TRUE(kestro.WaitForOutput("] About to sleep for 600.0 seconds\n")) << kestro.output();
  kestro.Signal(SIGINT);
  EXPECT_EQ(kestro.WaitForExit(), 0) << kestro.output();
  const std::string& out = kestro.output();
  const size_t monitoring = out.find("] Monitoring 1 directory\n");
  const size_t sleeping = out.find("] About to sleep for 600.0 seconds\n");
  const size_t ended = out.find("] Sleeping ended due to app exit\n");
  const size_t exits = out.find("] ### k1 exits ###\n");
  ASSERT_NE(monitoring, std::string::npos) << out;
  ASSERT_NE(ended, std::string::npos) << out;
  ASSERT_NE(exits, std::string::npos) << out;
  EXPECT_LT(monitoring, sleeping);
  EXPECT_LT(ended, exits);
  EXPECT_EQ(out.find("Got exception"), std::string::npos) << out;
}

TEST_F(KestroRunTest, ASectionThatFailsToLoadStopsTheStartUp) {
  WriteRegistry("");
  dir_.Write("registry.reg", ReadFile(dir_ / "registry.reg") + "\"Colour\"=\"red\"\n");
  RunningKestro kestro({"interactive", "k1"});
  EXPECT_EQ(kestro.WaitForExit(), 1) << kestro.output();
  EXPECT_NE(kestro.output().find("] Got exception: Unknown registry value 'colour' in section 'drop'\n"),
            std::string::npos)
      << kestro.output();
  EXPECT_NE(kestro.output().find("] ### k1 exits ###\n"), std::string::npos);
}

TEST_F(KestroRunTest, AnInternalApplicationWithoutSettingsStopsTheStartUpWithTheEngineReason) {
  std::filesystem::create_directory(dir_ / "in");
  dir_.Write("registry.reg",
             "Windows Registry Editor Version 5.00\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1]\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\app]\n"
             "\"directory\"=" + Quoted(dir_ / "in") + "\n\"url\"=\"internal://Shop/in.zml\"\n");
  RunningKestro kestro({"interactive", "k1"});
  EXPECT_EQ(kestro.WaitForExit(), 1) << kestro.output();
  // The console shows the message on one line, its line breaks as "\n";
  // the reason once, without the stack of the engine's own report.
  EXPECT_NE(kestro.output().find("] Got exception: The Strovane engine of application 'Shop' did not start:\\n\\t"
                                 "Error C001: Invalid registry key\\n"
                                 "Cannot open the registry key "
                                 "'HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\Shop'"),
            std::string::npos)
      << kestro.output();
  EXPECT_EQ(kestro.output().find("stack dump"), std::string::npos) << kestro.output();
  EXPECT_NE(kestro.output().find("] ### k1 exits ###\n"), std::string::npos);
}

TEST_F(KestroRunTest, AUrlSchemeNoDeliveryServesStopsTheStartUp) {
  std::filesystem::create_directory(dir_ / "in");
  dir_.Write("registry.reg",
             "Windows Registry Editor Version 5.00\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1]\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\mail]\n"
             "\"directory\"=" + Quoted(dir_ / "in") + "\n\"url\"=\"smtp://ann:secret@mail/in\"\n");
  RunningKestro kestro({"interactive", "k1"});
  EXPECT_EQ(kestro.WaitForExit(), 1) << kestro.output();
  EXPECT_NE(kestro.output().find("] Got exception: Error in URL 'smtp://ann:***@mail/in': scheme 'smtp' not "
                                 "supported\n"),
            std::string::npos)
      << kestro.output();
  EXPECT_NE(kestro.output().find("] ### k1 exits ###\n"), std::string::npos);
}

TEST_F(KestroRunTest, InternalUrlsNamingTwoApplicationsStopTheStartUp) {
  std::filesystem::create_directory(dir_ / "in");
  std::string text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1]\n\"Loglevel\"=dword:00000003\n\n";
  for (const char* app : {"Shop", "Office"}) {
    text += std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\k1\\") + app + "]\n\"directory\"=" +
            Quoted(dir_ / "in") + "\n\"url\"=\"internal://" + app + "/in.zml\"\n";
  }
  dir_.Write("registry.reg", text);
  RunningKestro kestro({"interactive", "k1"});
  EXPECT_EQ(kestro.WaitForExit(), 1) << kestro.output();
  const std::string& out = kestro.output();
  const size_t monitoring = out.find("] Monitoring 2 directories\n");
  const size_t refused = out.find("] Got exception: All internal URLs *must* use the same application name!\n");
  const size_t exits = out.find("] ### k1 exits ###\n");
  ASSERT_NE(monitoring, std::string::npos) << out;
  ASSERT_NE(refused, std::string::npos) << out;
  ASSERT_NE(exits, std::string::npos) << out;
  EXPECT_LT(monitoring, refused);
  EXPECT_LT(refused, exits);
}

TEST(KestroServiceTest, RunningAsServiceOutsideSystemdFails) {
  unsetenv("NOTIFY_SOCKET");
  platform::ProcessResult result = Kestro({"running_as_service", "k1"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output,
            "Could not start service control dispatcher: "
            "The service process could not connect to the service controller.\n");
}

}  // namespace
