// A form posted to a page that saves it with db_update_record, served by
// `strovane-cli request` on an SQLite database: the row changes and its
// new version comes back; the same form posted again is stale and gets the
// "Incorrect version" error page, the row untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/pages/sql/sql_page_tree.h"
#include "tests/fakes/cli_answer.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr int kTimeoutMs = 30000;

class DbFormPageCli : public ::testing::Test {
 protected:
  DbFormPageCli() {
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    const SqlSite site = WriteSqlSite(dir_ / "pages", dir_ / "data", key);
    dir_.Write("pages/public/save.zml",
               "${db_update_record(\"people\", \"f\", {\"commit\" => true})};ver=$input::f._ver");
    dir_.Write("pages/public/show.zml", "<zsql query=\"select name, _ver from people\">$name/$_ver</zsql>");
    dir_.Write("pages/public/columns.zml",
               "<zsql query=\"select id, name, _ver from people\">[${db_colinfo(99)}]"
               "${db_colinfo(1).name},${db_colinfo(\"_VER\").name}</zsql>");
    platform::RunProcess({"/usr/bin/python3", "-c",
                          "import sqlite3, sys\n"
                          "c = sqlite3.connect(sys.argv[1])\n"
                          "c.execute('create table people (id integer not null primary key, name varchar(40),"
                          " _ver integer)')\n"
                          "c.execute(\"insert into people values (1, 'Ann', 1)\")\n"
                          "c.commit()\n",
                          dir_ / "data/site.db"},
                         kTimeoutMs, platform::ProcessOptions());
    const std::string config = "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\"Source Directory\"=\"" +
                               (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + (dir_ / "logs") + "\"\n[" + key +
                               "\\Database Contexts]\n" + site.contexts;
    std::filesystem::create_directories(dir_ / "logs");
    std::vector<std::string> environment = {"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                            "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    environment.insert(environment.end(), site.environment.begin(), site.environment.end());
    options_.environment = environment;
  }

  CliAnswer Request(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {STROVANE_CLI, "--instance", instance_, "request"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const platform::ProcessResult result = platform::RunProcess(command, kTimeoutMs, options_);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return ReadCliAnswer(result.output);
  }
  CliAnswer Post(const std::string& body) {
    const std::string file = dir_.Write("body.txt", body);
    return Request({"-X", "POST", "-H", "Content-Type: application/x-www-form-urlencoded", "--body", file,
                    "/public/save.zml"});
  }

  TempDir dir_;
  // A name of its own: its engine must not hand over to another test's.
  const std::string instance_ = "dbform" + std::to_string(getpid());
  platform::ProcessOptions options_;
};

TEST_F(DbFormPageCli, AStaleFormIsRefusedWithNothingOverwritten) {
  const std::string form = "f.id=1&f.name=Zed&f._ver=1";
  const CliAnswer saved = Post(form);
  EXPECT_EQ(saved.status_line, "HTTP/1.1 200 OK") << saved.body;
  EXPECT_EQ(saved.body, "true;ver=2");
  EXPECT_EQ(Request({"/public/show.zml"}).body, "Zed/2");

  const CliAnswer stale = Post("f.id=1&f.name=Old&f._ver=1");
  EXPECT_EQ(stale.status_line.rfind("HTTP/1.1 500", 0), 0u) << stale.status_line;
  EXPECT_NE(stale.body.find("D013"), std::string::npos) << stale.body;
  EXPECT_EQ(Request({"/public/show.zml"}).body, "Zed/2");
}

// The columns of the zsql being run, by number from 0 or by name without
// regard to case; a number past them is undef.
TEST_F(DbFormPageCli, ColumnInformationInsideAQuery) {
  EXPECT_EQ(Request({"/public/columns.zml"}).body, "[]name,_ver");
}

}  // namespace
