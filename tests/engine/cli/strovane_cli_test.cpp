// strovane-cli run as a program, on a registry store of the test's own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/registry/host_identity.h"
#include "platform/net/handover_socket.h"
#include "platform/process/process_run.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/text_count.h"

namespace {

// Limit of 30 seconds for one child process. It counts per run, so a test that starts several may
// take longer in all.
constexpr int kTimeoutMs = 30000;

// Each test has a temporary directory that holds the registry text, the registry state and
// whatever the child writes. Tests compose the text of a .reg file, pass it to Run with the
// arguments, and judge the child by its exit status, its output and the files it leaves behind.
class StrovaneCliTest : public ::testing::Test {
 protected:
  // Runs strovane-cli with `args` on the store `config` (text of a .reg file).
  // `environment` adds "NAME=value" entries to the child's environment.
  platform::ProcessResult Run(const std::string& config, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment = {}) {
    // STROVANE_CLI comes first as the program to start; the caller's arguments follow unchanged,
    // so a test controls the order of options and command.
    std::vector<std::string> argv = {STROVANE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    // The header line is added here, so `config` starts directly with a section or is empty. The
    // state file keeps the same path for every run of a test.
    options.environment = std::vector<std::string>{
        "KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n\n" + config),
        "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    options.environment->insert(options.environment->end(), environment.begin(), environment.end());
    // The output holds standard error as well as standard output: tests find both error messages
    // and log lines in it.
    return platform::RunProcess(argv, kTimeoutMs, options);
  }

  // The instance `name` with its log directory; the engine watches its
  // source directory, which is the test's own.
  std::string InitInstance(const std::string& log_directory, const std::string& name = "t") const {
    // A directory below dir_, not dir_ itself: tests that log into dir_ then write no log file
    // into the directory being watched. Creating it again is harmless, so the function can be
    // called more than once in a test.
    const std::string source = dir_ / "pages";
    std::filesystem::create_directories(source);
    // The closing bracket is left off so that the same text can open both the instance's own
    // section and its subkey.
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + name;
    // The text ends inside the Database Contexts section. Values that a caller appends, such as
    // "Default Context", therefore belong to that subkey, while a value for the instance itself
    // has to be inserted before it.
    return key + "]\n\"Source Directory\"=\"" + source + "\"\n\"Log Directory\"=\"" + log_directory + "\"\n" + key +
           "\\Database Contexts]\n";
  }

  TempDir dir_;
};

// Key paths take single backslashes in .reg text and string values take doubled ones, so
// "DOM\\svc" in the file is the account DOM\svc. What follows the colon of "run as" is the
// password that must not be printed.
constexpr const char* kApp =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app]\n"
    "\"Source Directory\"=\"/tmp\"\n"
    "\"run as\"=\"DOM\\\\svc:N0t-Sh0wn\"\n"
    "\"rfs quota\"=\"1.5m\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app\\Database Contexts]\n"
    "\"Default Context\"=\"main\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app\\Database Contexts\\main]\n"
    "\"database source\"=\"app\"\n";

// kApp with a value of a name the engine does not know.
const std::string kMisspeltApp = std::string(kApp) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app]\n"
                                 "\"sourcedirectory\"=\"/misspelt\"\n";

// The added text opens the app section a second time, because kApp ends inside the subkey of its
// context. The settings of app2 are asked for while the store only has app, and the message names
// the key that was really read. Comparing the whole output also shows that no settings are printed
// beside the error.
TEST_F(StrovaneCliTest, StrictSettingsNameTheUnknownValue) {
  const platform::ProcessResult result = Run(kMisspeltApp, {"settings", "--strict", "app2"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            "Error C002: Unknown registry key value\n"
            "Unknown registry value 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app\\sourcedirectory' !\n");
}

// Covers three kinds of value: those taken from the store, those converted, and those not set in
// kApp, which show their defaults (user limit and sysinfo access list). The quota "1.5m" is 1.5 *
// 1024 * 1024 = 1572864 bytes.
TEST_F(StrovaneCliTest, LenientSettingsPrintTheFieldsButNoPassword) {
  const platform::ProcessResult result = Run(kApp, {"settings", "app2"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  for (const char* line : {"instance name: app2\n", "key path: SOFTWARE\\Tuvik Software\\Strovane\\app\n",
                           "run as: DOM\\svc\n", "source directory: /tmp\n", "rfs quota: 1572864\n",
                           "user limit: 10\n", "default context: main\n", "sysinfo access list: 127.0.0.1\n"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "in:\n" << result.output;
  }
  // The account is printed without its password; the search covers the whole output, so the
  // password may not turn up in any other line either.
  EXPECT_EQ(result.output.find("N0t-Sh0wn"), std::string::npos) << result.output;
}

TEST_F(StrovaneCliTest, AMissingInstanceIsAnErrorAndNothingElseIsSaid) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings", "--strict", "nothing"}, std::vector<std::string>{"settings", "nothing"}}) {
    // The trace reads "--strict" for the first list and "nothing" for the second, which is enough
    // to tell them apart.
    SCOPED_TRACE(args[1]);
    const platform::ProcessResult result = Run("", args);
    EXPECT_EQ(result.exit_code, 1);
    // rfind with position 0 is a test for a prefix: the text after the key's name is left open.
    // The count below then makes sure that this rest holds no second error.
    EXPECT_EQ(result.output.rfind("Error C001: Invalid registry key\nCannot open the registry key "
                                  "'HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\nothing'",
                                  0),
              0u)
        << result.output;
    EXPECT_EQ(CountOccurrences(result.output, "Error "), 1) << result.output;
  }
}

// Without --strict, every error that stops the start and that the registry
// shows is named, each once, and the exit status is 1; what depends on the
// account that looks (a directory) is left to --strict.
TEST_F(StrovaneCliTest, PlainSettingsNameEveryErrorThatStopsTheStart) {
  // `key` lacks its closing bracket so that subkeys can be added to it. `value` is the same path
  // as messages print it: without a bracket and ending in a backslash, ready for the name of a
  // value.
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t";
  const std::string value = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t\\";
  const std::string source = "\"Source Directory\"=\"" + dir_.path() + "\"\n";
  const std::string contexts = key + "\\Database Contexts]\n";
  // One wrong store can have several expected messages. A misspelt "Sorce Directory", for example,
  // is both an unknown value and the reason why the required directory is lacking, so C002 and
  // C007 must both appear. The last case exits with 0: the directory does not exist, but plain
  // settings only print its path.
  struct Case {
    const char* what;
    std::string config;
    int exit_code;
    std::vector<std::string> told;  // each once
  } cases[] = {
      {"a misspelt source directory",
       key + "]\n\"Sorce Directory\"=\"" + dir_.path() + "\"\n" + contexts,
       1,
       {"Error C002: Unknown registry key value\nUnknown registry value '" + value + "Sorce Directory' !\n",
        "Error C007: Missing application data\n"}},
      {"two unknown values and a relative log directory",
       key + "]\n" + source + "\"Log Directory\"=\"logs\"\n\"colour\"=\"red\"\n\"size\"=dword:00000001\n" + contexts,
       1,
       {"Unknown registry value '" + value + "colour' !\n", "Unknown registry value '" + value + "size' !\n",
        "Error C004: Invalid registry value\n"}},
      {"a database context with an unknown value and no source",
       key + "]\n" + source + contexts + key + "\\Database Contexts\\main]\n\"databse source\"=\"app\"\n",
       1,
       {"Unknown registry value '" + value + "Database Contexts\\main\\databse source' !\n",
        "The registry value '" + value + "Database Contexts\\main\\Database Source'\nis missing"}},
      {"no database contexts",
       key + "]\n" + source,
       1,
       {"Cannot open the registry key '" + value + "Database Contexts'"}},
      {"two contexts and no default",
       key + "]\n" + source + contexts + key + "\\Database Contexts\\a]\n\"database source\"=\"a\"\n" + key +
           "\\Database Contexts\\b]\n\"database source\"=\"b\"\n",
       1,
       {"The registry value '" + value + "Database Contexts\\Default Context'\nis missing"}},
      {"a source directory that is not there", key + "]\n\"Source Directory\"=\"" + (dir_ / "none") + "\"\n" + contexts,
       0,
       {"source directory: " + (dir_ / "none") + "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::ProcessResult result = Run(c.config, {"settings", "t"});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    // A count of exactly one fails both when a message is absent and when it is repeated. Other
    // text in the output is not looked at.
    for (const std::string& told : c.told) {
      EXPECT_EQ(CountOccurrences(result.output, told), 1) << told << " in:\n" << result.output;
    }
  }
}

// Status 2 is kept apart from status 1, which the other tests see when a well-formed command
// fails. The store is empty in every call, so no instance can be found here.
TEST_F(StrovaneCliTest, WrongUsageExitsWithTwo) {
  EXPECT_EQ(Run("", {}).exit_code, 2);
  EXPECT_EQ(Run("", {"settings"}).exit_code, 2);
  EXPECT_EQ(Run("", {"init", "--instance"}).exit_code, 2);
  // The instance is named, so the surplus word after `init` is what makes the command line wrong.
  EXPECT_EQ(Run("", {"--instance", "t", "init", "extra"}).exit_code, 2);
  EXPECT_EQ(Run("", {"run", "--instance"}).exit_code, 2);
  EXPECT_EQ(Run("", {"request"}).exit_code, 2);
  // The option stands last and has no value to take.
  EXPECT_EQ(Run("", {"request", "-X"}).exit_code, 2);
  // The version is refused although the path is valid; 1.0 is accepted by a request further down.
  EXPECT_EQ(Run("", {"request", "--http", "2.0", "/a"}).exit_code, 2);
  EXPECT_EQ(Run("", {"request", "/a", "/b"}).exit_code, 2);
  EXPECT_EQ(Run("", {"request", "-H", "no colon", "/a"}).exit_code, 2);
}

TEST_F(StrovaneCliTest, InitStartsTheEngineOfAnInstance) {
  const platform::ProcessResult result = Run(InitInstance(dir_.path()), {"--instance", "t", "init"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // The whole output is this one word: with a log directory set, the engine's log lines go into
  // its file and not to the caller.
  EXPECT_EQ(result.output, "initialised\n");
  // The engine proper writes its start line.
  bool started = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    // The directory also holds the registry files and the source directory, so only names that
    // begin with "error_" are read.
    if (entry.path().filename().string().rfind("error_", 0) != 0) continue;
    started = ReadFile(entry.path()).find("started t version 3.2.12") != std::string::npos;
  }
  EXPECT_TRUE(started);
}

// With tracing on, the start's trace shows the password hash it timed.
TEST_F(StrovaneCliTest, InitTracesThePasswordHashSpeed) {
  std::string config = InitInstance(dir_.path());
  // The text begins with "[HKEY", so searching from offset 1 finds the second section. Inserting
  // in front of it puts the value at the end of the instance's own section; appended at the end,
  // it would land in Database Contexts.
  config.insert(config.find("[HKEY", 1), "\"trace options\"=dword:00000005\n");
  const platform::ProcessResult result = Run(config, {"--instance", "t", "init"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  std::string traces;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    // All trace files are joined, so the test depends neither on which of them holds the lines nor
    // on the unspecified order in which the directory is read.
    if (entry.path().filename().string().rfind("tmp_", 0) == 0) traces += ReadFile(entry.path());
  }
  // The first two lines must follow each other directly. The figure between the two searched parts
  // is left out because it depends on the speed of the machine.
  EXPECT_NE(traces.find(" Benchmarking bcrypt speed\n BCrypt can do about "), std::string::npos) << traces;
  EXPECT_NE(traces.find(" iterations per second\n"), std::string::npos) << traces;
}

// The start probes the default database's tables for real, on the engine
// thread of the start (a statement outside one would fail with D015).
TEST_F(StrovaneCliTest, InitStartsOnARealDatabaseWhoseTablesItProbes) {
  // The database is made by a separate Python process before the engine starts. Its path is passed
  // as an argument, which the script reads as sys.argv[1], so it needs no quoting inside the
  // script. The commit completes the file before the other process opens it.
  const std::string database = dir_ / "app.db";
  const platform::ProcessResult made = platform::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
       "c.execute('create table params (name varchar(50) primary key, value varchar(200))'); c.commit()",
       database},
      kTimeoutMs);
  // Stops here with Python's own output if the table could not be made, since the start would then
  // be tested on a database without it.
  ASSERT_EQ(made.exit_code, 0) << made.output;
  UseTestOdbcDrivers();
  AddTestDataSource("cli_app", "Driver=SQLite3\nDatabase=" + database + "\n");
  const std::string contexts = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t\\Database Contexts";
  // InitInstance leaves the Database Contexts section open, so the default goes there first and
  // the subkey is opened after it. The chain is: default "main", context main, data source
  // cli_app, SQLite file.
  const std::string config = InitInstance(dir_.path()) + "\"Default Context\"=\"main\"\n" + contexts +
                             "\\main]\n\"database source\"=\"cli_app\"\n";
  // ODBCSYSINI and ODBCINI tell unixODBC where its configuration files are, so that the child
  // finds cli_app. Both must be set in this process by now: getenv gives null for an unset
  // variable, which cannot be appended to a string.
  const platform::ProcessResult result =
      Run(config, {"--instance", "t", "init"},
          {std::string("ODBCSYSINI=") + getenv("ODBCSYSINI"), std::string("ODBCINI=") + getenv("ODBCINI")});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "initialised\n");
}

TEST_F(StrovaneCliTest, InitRunsBesideTheServingProcessWithoutAskingItToHandOver) {
  // The test holds the instance's name, as a serving process of it would.
  const std::string instance = "cli" + std::to_string(getpid());
  // The name to hold is the instance's name behind the prefix "strovane_". The process id in it
  // keeps test programs that run at the same time from claiming the same name.
  const std::string name = "strovane_" + instance;
  platform::HandOverSocket serving;
  // A precondition of the test: unless this process owns the name, the absence of a signal below
  // would prove nothing.
  ASSERT_EQ(serving.TryOwn(name), platform::HandOverSocket::Claim::kOwned);

  const platform::ProcessResult result = Run(InitInstance(dir_.path(), instance), {"--instance", instance, "init"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "initialised\n");
  // Checked from both sides: nothing arrived at the owner of the name, and the log of the started
  // engine does not speak of signalling either.
  EXPECT_FALSE(serving.Consume()) << "not signalled";
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().rfind("error_", 0) != 0) continue;
    EXPECT_EQ(ReadFile(entry.path()).find("Signalling previous process"), std::string::npos);
  }
}

// Without a log directory the engine's log lines go to standard error (and
// syslog), never into the directory the program was started in: neither
// when it starts, nor when its start fails.
TEST_F(StrovaneCliTest, AStartFromAnEmptyWorkingDirectoryWritesNothingThere) {
  // Lies inside dir_ but apart from the registry files and the source directory, so whatever
  // appears in it was written by the program.
  const std::string working = dir_ / "working";
  std::filesystem::create_directories(working);
  const std::string source = dir_ / "pages";
  std::filesystem::create_directories(source);
  // Names of their own: their engines must not hand over to another test's.
  const std::string good = "cwd" + std::to_string(getpid());
  const std::string bad = "cwdbad" + std::to_string(getpid());
  // Here the key stops before the instance's name, since two instances are described in one store.
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\";
  // Neither instance gets a log directory. The second one names a source directory that is never
  // created, which makes its start fail. In these expressions `/` binds tighter than `+`, so each
  // path is joined before the text is.
  const std::string config = key + good + "]\n\"Source Directory\"=\"" + source + "\"\n" + key + good +
                             "\\Database Contexts]\n" + key + bad + "]\n\"Source Directory\"=\"" + dir_ / "none" +
                             "\"\n" + key + bad + "\\Database Contexts]\n";
  // The expected text differs in kind: for the good instance it is a log line that reached the
  // output, for the bad one the error that ended its start.
  const struct {
    std::string instance;
    int exit_code;
    std::string said;
  } cases[] = {{good, 0, "started " + good + " version"}, {bad, 1, "Error C017: No such directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    // The program starts in `working`, as a service manager or a shell would start it.
    const std::vector<std::string> args = {"-c", "cd \"$0\" && exec \"$@\"", working, STROVANE_CLI,
                                           "--instance", c.instance, "init"};
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{
        "KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n\n" + config),
        "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    // Run cannot set the working directory, so a shell does. After `-c` and the script, the next
    // argument is $0, the directory, and the others are "$@", the program and its arguments.
    // `exec` replaces the shell, so the exit status is that of strovane-cli; with `&&`, a failed
    // cd starts nothing.
    std::vector<std::string> argv = {"/bin/sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    const platform::ProcessResult result = platform::RunProcess(argv, kTimeoutMs, options);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
  }
  // Looked at once after both runs, so a file left by either of them fails the test.
  EXPECT_TRUE(std::filesystem::is_empty(working));
}

// Started as root, the engine's new error log belongs to the account that
// owns the log directory: the instance's host, which runs as that account,
// goes on writing it.
TEST_F(StrovaneCliTest, ALogStartedAsRootBelongsToTheLogDirectorysOwner) {
  // Giving a directory to another account by chown takes root, as does the case under test.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The ids are copied at once because getpwnam returns storage that a later call may overwrite.
  // The second case, a directory of root, shows that the owner follows the directory and is not
  // simply "nobody" each time.
  const struct {
    const char* owner;
    uid_t uid;
    gid_t gid;
  } cases[] = {{"nobody", nobody->pw_uid, nobody->pw_gid}, {"root", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    // One directory for each owner, so that every run finds an empty one and the count of logs
    // below concerns that run alone.
    const std::string logs = dir_ / (std::string("logs-") + c.owner);
    std::filesystem::create_directories(logs);
    ASSERT_EQ(chown(logs.c_str(), c.uid, c.gid), 0);
    const platform::ProcessResult result = Run(InitInstance(logs), {"--instance", "t", "init"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // Without this count, a run that wrote no log would pass, as the checks inside the loop would
    // not be reached.
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
      if (entry.path().filename().string().rfind("error_", 0) != 0) continue;
      ++found;
      // The word `struct` is required, because the function stat hides the type of the same name.
      struct stat status {};
      ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
      EXPECT_EQ(status.st_uid, c.uid);
      EXPECT_EQ(status.st_gid, c.gid);
    }
    EXPECT_EQ(found, 1);
  }
}

// The source directory exists, so the log directory is the only thing wrong. The option stands
// behind the command here and in front of it in other tests; both orders are accepted.
TEST_F(StrovaneCliTest, InitWithALogDirectoryThatIsNotThereSaysWhyOnce) {
  const std::string missing = dir_ / "no-logs";
  const platform::ProcessResult result = Run(InitInstance(missing), {"init", "--instance", "t"});
  EXPECT_EQ(result.exit_code, 1);
  // The whole output is compared, which rules out a second report. The user is worked out in this
  // process and matches because the child runs under the same account.
  EXPECT_EQ(result.output, "Error C017: No such directory\nThe directory '" + missing +
                               "'\nspecified by the registry value "
                               "'HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t\\Log Directory'\n"
                               "cannot be accessed.\nRunning as user: " +
                               GetUserIdentity(true, false).str() + "\n");
}

// What a new user gets wrong in setting an instance up: each is told once,
// with what is wrong, and without stack or markup.
TEST_F(StrovaneCliTest, EachSetUpMistakeIsToldOnceWithItsReason) {
  // Two spellings of one path, as in the test of plain settings: an open section name to build the
  // store from, and the form with a trailing backslash that messages use.
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t";
  const std::string value = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\t\\";
  const std::string logs = "\"Log Directory\"=\"" + dir_.path() + "\"\n";
  const std::string contexts = key + "\\Database Contexts]\n";
  // An existing file, to tell "not a directory" from "not there".
  const std::string file = dir_.Write("a-file", "");
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> told;  // each once
  } cases[] = {
      {"no instance named", "", {"init"}, 2,
       {"strovane-cli init: no instance named; say which with --instance NAME\n"
        "usage: strovane-cli init --instance NAME\n"}},
      {"a directory stored as a number", key + "]\n\"Source Directory\"=dword:00000001\n" + logs + contexts,
       {"--instance", "t", "init"}, 1,
       {"Error C016: Registry value not found\nThe registry value '" + value +
            "Source Directory'\nis missing, empty or of the wrong type (expecting type REG_SZ).\n"
            "It is stored as REG_DWORD.\n"}},
      {"a file as the source directory", key + "]\n\"Source Directory\"=\"" + file + "\"\n" + logs + contexts,
       {"--instance", "t", "init"}, 1,
       {"Error C017: No such directory\nThe directory '" + file + "'\n", "It is a file, not a directory.\n"}},
      {"no database contexts", key + "]\n\"Source Directory\"=\"" + dir_.path() + "\"\n" + logs,
       {"--instance", "t", "init"}, 1,
       {"Cannot open the registry key '" + value +
        "Database Contexts': the instance has no such subkey; every instance needs one, empty when it uses no "
        "database.\n"}},
      {"a relative log directory",
       key + "]\n\"Source Directory\"=\"" + dir_.path() + "\"\n\"Log Directory\"=\"logs\"\n" + contexts,
       {"--instance", "t", "init"}, 1,
       {"Error C004: Invalid registry value\nThe registry value for '" + value +
        "Log Directory' is not valid.\n'logs' is a relative path: give the directory's absolute path.\n"}},
      {"unusable list entries and values",
       key + "]\n\"Source Directory\"=\"" + dir_.path() + "\"\n" + logs +
           "\"sysinfo acl\"=\"!!,300.1.2.3;10.0.0.0/8x\"\n\"userlimit\"=\"ten\"\n" + contexts,
       {"settings", "--strict", "t"}, 0,
       {"The registry value '" + value + "userlimit' is REG_SZ, not a number (REG_DWORD): it reads as its default\n",
        "Host access list entry '!!' is neither an address nor a host name; it matches no host\n",
        "Host access list entry '300.1.2.3' is not a valid address; it is taken as a host name, which no host has\n",
        "Host access list entry '10.0.0.0/8x' is not plain dotted decimal; it reads as 10.0.0.0/255.255.255.255\n"}},
      {"a list of separators only",
       key + "]\n\"Source Directory\"=\"" + dir_.path() + "\"\n" + logs + "\"sysinfo acl\"=\";;\"\n" + contexts,
       {"settings", "t"}, 0,
       {"Host access list ';;' has no entries; it names no host\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::ProcessResult result = Run(c.config, c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    for (const std::string& told : c.told) EXPECT_EQ(CountOccurrences(result.output, told), 1) << result.output;
    // These fragments are searched in everything printed, including the paths that messages quote.
    // A store used in this test must therefore not contain "..", or its own path would count as
    // noise.
    for (const char* noise : {"stack dump", "<br>", "..", "Global::Init()", "Could not register"}) {
      EXPECT_EQ(result.output.find(noise), std::string::npos) << noise << " in:\n" << result.output;
    }
  }
}

// One request through the engine of an instance, printed as it goes on
// the wire. The instance has a name of its own: its engine must not hand
// over to or from another test's.
class StrovaneCliRequest : public StrovaneCliTest {
 protected:
  // Logs go to dir_, so the output starts with the response and tests can compare its status line
  // as a prefix. The caller's arguments are placed behind the command and hold its options and the
  // path.
  platform::ProcessResult Request(const std::vector<std::string>& args) {
    const std::string instance = "req" + std::to_string(getpid());
    std::vector<std::string> all = {"--instance", instance, "request"};
    all.insert(all.end(), args.begin(), args.end());
    return Run(InitInstance(dir_.path(), instance), all);
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// The exit status is 0 although the answer is an error: it tells that the request was carried out,
// not what the HTTP status was. The page repeats the method and the path as they were given.
TEST_F(StrovaneCliRequest, AnotherMethodIsRefusedWith405) {
  const platform::ProcessResult result = Request({"-X", "DELETE", "/a"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << result.output;
  EXPECT_TRUE(Has(result.output, "Allow: GET, PUT, POST, OPTIONS\r\n")) << result.output;
  EXPECT_TRUE(Has(result.output, "The specified method <b>DELETE</b> is not allowed for the path <b>/a</b>"))
      << result.output;
}

// The last segment begins with a dot. The answer is 403 and not the redirect that a GET without a
// session gets for an ordinary path, so this refusal takes precedence over the login.
TEST_F(StrovaneCliRequest, AHiddenPathIsForbidden) {
  const platform::ProcessResult result = Request({"/a/.b"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << result.output;
  EXPECT_TRUE(Has(result.output, "contains unacceptable characters")) << result.output;
}

TEST_F(StrovaneCliRequest, AGetWithoutSessionGoesToTheLoginPage) {
  const platform::ProcessResult result =
      Request({"--http", "1.0", "--remote-addr", "192.0.2.7", "-H", "User-Agent: cli-test", "/shop/cart?a=1"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.rfind("HTTP/1.0 302 Moved\r\n", 0), 0u) << result.output;
  // The path and its query travel as one encoded parameter: "/shop/cart?a=1" becomes
  // "%2Fshop%2Fcart%3Fa%3D1". Unencoded, its "?" and "=" would mix with the login page's own
  // query. The status line above takes over the version 1.0 of the request.
  EXPECT_TRUE(Has(result.output, "Location: /public/login.zml?method=GET&target=%2Fshop%2Fcart%3Fa%3D1\r\n"))
      << result.output;
  EXPECT_TRUE(Has(result.output, "<h1>Document moved</h1>")) << result.output;
}

TEST_F(StrovaneCliRequest, AnUnreadableBodyFileFails) {
  // The file is never created. Unlike an HTTP error, this failure is the command's own and gives
  // exit status 1.
  const platform::ProcessResult result = Request({"-X", "POST", "--body", dir_ / "missing.txt", "/a"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Has(result.output, "cannot read the body file")) << result.output;
}

}  // namespace

namespace {

// The system-information area through the whole engine of an instance. A
// restart needs the token of the process that printed the form, so a
// single request can only be shown the form; the engine's own tests post
// the token.
using StrovaneCliSysinfo = StrovaneCliRequest;

TEST_F(StrovaneCliSysinfo, ThreadsListTheCallerAndTheBackgroundThreadForTheLocalHostOnly) {
  const platform::ProcessResult local = Request({"--remote-addr", "127.0.0.1", "/sysinfo/threads"});
  EXPECT_EQ(local.exit_code, 0) << local.output;
  EXPECT_EQ(local.output.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << local.output;
  EXPECT_TRUE(Has(local.output, "<td>(you)</td><td>/sysinfo/threads")) << local.output;
  EXPECT_TRUE(Has(local.output, "(background thread)")) << local.output;

  const platform::ProcessResult foreign = Request({"--remote-addr", "10.0.0.5", "/sysinfo/threads"});
  EXPECT_EQ(foreign.output.rfind("HTTP/1.1 403 Access Denied\r\n", 0), 0u) << foreign.output;
}

TEST_F(StrovaneCliSysinfo, TheRegisteredFunctionsAreListedAToZAndLinkedFromTheOverview) {
  const platform::ProcessResult result = Request({"--remote-addr", "127.0.0.1", "/sysinfo/funcs"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << result.output;
  // The line counts what the table lists: one entry per overload, and the
  // buckets the smallest power of two that holds every name (no figure is
  // pinned here, so a new family needs no edit).
  size_t entries = 0;
  size_t buckets = 0;
  const size_t line = result.output.find("  Hash has ");
  ASSERT_NE(line, std::string::npos) << result.output;
  // Reads both figures from the place where the line was found; a result of 2 means that both were
  // converted.
  ASSERT_EQ(std::sscanf(result.output.c_str() + line, "  Hash has %zu entries in %zu buckets.\n", &entries, &buckets), 2)
      << result.output;
  // The set folds overloads together while `rows` counts each of them: two overloads of one
  // function add two rows but one name. The entries are compared with the rows, the buckets with
  // the names; 13 names, for example, need 16 buckets and 17 need 32.
  std::set<std::string> names;
  size_t rows = 0;
  for (size_t row = result.output.find("<tr><td>"); row != std::string::npos;
       row = result.output.find("<tr><td>", row + 1)) {
    ++rows;
    const size_t name = row + std::strlen("<tr><td>");
    // The name ends at the first parenthesis, so a row "SORT(list)" yields "SORT".
    names.insert(result.output.substr(name, result.output.find('(', name) - name));
  }
  EXPECT_EQ(entries, rows) << result.output;
  EXPECT_EQ(buckets, std::bit_ceil(names.size())) << result.output;
  // Each search starts where the previous signature was found, so the loop checks the order as
  // well as the presence. Other functions may stand in between.
  size_t at = 0;
  for (const char* signature :
       {"COUNT_DEFINED_OF(...)", "COUNT_SET_OF(...)", "DEFINED(any)", "DELETE(any)", "EXISTS(any)",
        "FIRST_DEFINED_OF(...)", "FIRST_SET_OF(...)", "IS_SET(any)", "NAME(any)", "OBJTYPE(object)",
        "REFCOUNT(object)", "SORT(list)", "TYPEOF(any)"}) {
    const size_t found = result.output.find(std::string("<tr><td>") + signature + "</td>", at);
    ASSERT_NE(found, std::string::npos) << signature << " after offset " << at << "\n" << result.output;
    at = found;
  }

  const platform::ProcessResult overview = Request({"--remote-addr", "127.0.0.1", "/sysinfo"});
  EXPECT_TRUE(Has(overview.output, "/sysinfo/funcs\">Registered functions</a>")) << overview.output;
}

// The overview is asked for first, to show that the page can be reached by a link, and then the
// page itself.
TEST_F(StrovaneCliSysinfo, TheComCacheIsLinkedAndNamesEveryEntry) {
  const platform::ProcessResult overview = Request({"--remote-addr", "127.0.0.1", "/sysinfo"});
  EXPECT_TRUE(Has(overview.output, "/sysinfo/com\">COM Cache</a>")) << overview.output;
  // The classes the start probes are not read from their type information
  // yet: each is shown under its ProgID, and its CLSID points there.
  const platform::ProcessResult page = Request({"--remote-addr", "127.0.0.1", "/sysinfo/com"});
  // The text stops at "idle for" because the time that follows varies. The entry keeps the
  // ProgID's mixed case, while the line that points to it has it in capitals.
  EXPECT_TRUE(Has(page.output, "*Msxml2.FreeThreadedDOMDocument.6.0 () (idle for ")) << page.output;
  EXPECT_TRUE(Has(page.output, "    '{88D96A06-F192-11D4-A65F-0040963251E5}' points to "
                               "MSXML2.FREETHREADEDDOMDOCUMENT.6.0\n"))
      << page.output;
  // A pointer with nothing behind it would be an entry that has no name to show.
  EXPECT_FALSE(Has(page.output, "points to \n")) << page.output;
}

TEST_F(StrovaneCliSysinfo, TheLogBrowserStaysInItsDirectory) {
  // Resolved, the two ".." lead from the log area up to "/x". The answer has to be 404; the
  // wording after the number is left open.
  const platform::ProcessResult result = Request({"--remote-addr", "127.0.0.1", "/sysinfo/log/../../x"});
  EXPECT_EQ(result.output.rfind("HTTP/1.1 404 ", 0), 0u) << result.output;
}

// Two attempts that both carry confirm=true: one in the query of a GET, one in a posted form with
// a made-up token. Neither names a remote address, and the 200 shows that the default caller is
// admitted, so what holds the restart back is not the access list.
TEST_F(StrovaneCliSysinfo, RestartByGetOrWithoutTheTokenOnlyShowsTheForm) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/sysinfo/restart?confirm=true"},
        std::vector<std::string>{"-X", "POST", "-H", "Content-Type: application/x-www-form-urlencoded", "--body",
                                 dir_.Write("form.txt", "confirm=true&token=guessed"), "/sysinfo/restart"}}) {
    // The form file was already written when the list of arguments was built, so the command finds
    // it.
    const platform::ProcessResult result = Request(args);
    EXPECT_EQ(result.output.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << result.output;
    EXPECT_TRUE(Has(result.output, "Restart Confirmation")) << result.output;
    EXPECT_TRUE(Has(result.output, "<form method=\"post\"")) << result.output;
    // The form alone would not prove that nothing happened, so the notice of a restart must be
    // absent too.
    EXPECT_FALSE(Has(result.output, "restart engaged")) << result.output;
  }
}

}  // namespace
