// The translation table of an instance whose default database (SQLite) has
// the table "translation": loaded at start-up and shown on its cache page
// through `strovane-cli request`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Limits each child process by itself, the Python script as well as the request.
constexpr int kTimeoutMs = 30000;

TEST(TranslationCliRequest, TheStartLoadsTheTableThatTheCachePageShows) {
  TempDir dir;
  const std::string database = dir / "app.db";
  // Python's sqlite3 module opens a transaction for the inserts, so without the commit the rows
  // would be gone when the script ends. The path goes in as an argument and needs no quoting
  // inside the script. The three rows differ in uid, attr or lang, so none replaces another.
  const platform::ProcessResult made = platform::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
       "c.execute('create table translation (guid varchar(255), uid varchar(255), attr varchar(255), "
       "lang varchar(15), modified integer, text text)'); "
       "c.executemany('insert into translation values (?,?,?,?,?,?)', "
       "[('f','a',None,'de',None,'A'), ('f','b',None,'de',None,'B'), ('f','a','alt','fr',None,'C')]); "
       "c.commit()",
       database},
      kTimeoutMs);
  ASSERT_EQ(made.exit_code, 0) << made.output;
  UseTestOdbcDrivers();
  AddTestDataSource("cli_translation", "Driver=SQLite3\nDatabase=" + database + "\n");

  // The instance has a name of its own: its engine must not hand over to or
  // from another test's.
  const std::string instance = "translation" + std::to_string(getpid());
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance;
  std::filesystem::create_directories(dir / "pages");
  // The engine finds the table through a chain of names: "Default Context" gives "main", the
  // subkey "main" gives the source "cli_translation", and the data source added above points to
  // app.db.
  const std::string config = "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                             (dir / "pages") + "\"\n\"Log Directory\"=\"" + dir.path() + "\"\n" + key +
                             "\\Database Contexts]\n\"Default Context\"=\"main\"\n" + key +
                             "\\Database Contexts\\main]\n\"database source\"=\"cli_translation\"\n";
  platform::ProcessOptions options;
  // The ODBC variables are read only after the test drivers and the data source were set up. Both
  // must be set by then, since getenv's result is appended to a string.
  options.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + dir.Write("config.reg", config),
                                                 "KESTRO_REGISTRY_STATE=" + (dir / "state.reg"),
                                                 std::string("ODBCSYSINI=") + getenv("ODBCSYSINI"),
                                                 std::string("ODBCINI=") + getenv("ODBCINI")};
  const platform::ProcessResult result = platform::RunProcess(
      {STROVANE_CLI, "--instance", instance, "request", "/sysinfo/cache/translation"}, kTimeoutMs, options);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << result.output;
  // The 3 is the number of rows inserted above. The text after "in " is left open, so the check
  // does not depend on the rest of the line.
  EXPECT_NE(result.output.find("\nGCTranslation data:\n  Hash has 3 entries in "), std::string::npos)
      << result.output;
}

}  // namespace
