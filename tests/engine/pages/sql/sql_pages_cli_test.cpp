// Pages listing rows of a database with zsql, served by `strovane-cli
// request` on an SQLite database through unixODBC: rows quoted for HTML,
// the loop's bounds, a zsql in a zsql, input put into a query, an SQL
// error, and the trace of a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/pages/sql/sql_page_tree.h"
#include "tests/fakes/cli_answer.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Each request runs the command-line program as a process of its own against a site made for the
// test. The fixture's constructor writes the pages, the database and a registry file for the
// instance, and collects the environment that points the process at them; only then can a page be
// requested. The tests compare the split answer, and one also searches the log directory for the
// trace.
constexpr int kTimeoutMs = 30000;

class SqlPagesCli : public ::testing::Test {
 protected:
  SqlPagesCli() {
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    const SqlSite site = WriteSqlSite(dir_ / "pages", dir_ / "data", key);
    // The text ends with the Database Contexts header because site.contexts opens with a value of
    // that key before it starts the section of main; another order would put the value under the
    // wrong key.
    const std::string config = "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\"Source Directory\"=\"" +
                               (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + (dir_ / "logs") +
                               "\"\n\"trace options\"=dword:0000000f\n[" + key + "\\Database Contexts]\n" +
                               site.contexts;
    std::filesystem::create_directories(dir_ / "logs");
    std::vector<std::string> environment = {"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                            "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    environment.insert(environment.end(), site.environment.begin(), site.environment.end());
    options_.environment = environment;
  }

  using Answer = CliAnswer;
  Answer Request(const std::string& path) {
    const platform::ProcessResult result =
        platform::RunProcess({STROVANE_CLI, "--instance", instance_, "request", path}, kTimeoutMs, options_);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the output
    // of a failed run is still parsed.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return ReadCliAnswer(result.output);
  }
  // Whether a trace file of the log directory holds `text`.
  bool Traced(const std::string& text) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "logs")) {
      if (ReadFile(entry.path()).find(text) != std::string::npos) return true;
    }
    return false;
  }

  TempDir dir_;
  // A name of its own: its engine must not hand over to another test's.
  const std::string instance_ = "sqlpages" + std::to_string(getpid());
  platform::ProcessOptions options_;
};

TEST_F(SqlPagesCli, RowsAreListedQuotedForHtmlUpToTheMaximumAndTheRunIsTraced) {
  const Answer items = Request("/public/items.zml");
  EXPECT_EQ(items.status_line, "HTTP/1.1 200 OK") << items.body;
  EXPECT_EQ(items.body, ItemsPage());
  EXPECT_TRUE(Traced("Got 100 records"));
}

TEST_F(SqlPagesCli, TheLoopsBoundsAndANestedQuery) {
  // none.zml selects no row, yet minrepeat 1 runs its body once with an empty id. start.zml begins
  // at row 3 and takes three. In nested.zml the inner query uses the outer row's id.
  const struct {
    const char* path;
    const char* body;
  } cases[] = {
      {"/public/none.zml", "[]"},
      {"/public/start.zml", "3,4,5,"},
      {"/public/nested.zml", "1=item 1 &lt;b&gt; &amp; co;2=item 2 &lt;b&gt; &amp; co;"},
  };
  for (const auto& c : cases) EXPECT_EQ(Request(c.path).body, c.body) << c.path;
}

TEST_F(SqlPagesCli, InputInAQueryIsAStringsContentsUnlessTheReferenceCastsIt) {
  EXPECT_EQ(Request("/public/find.zml?n=O%27Brien").body, "found 151;.");
  // The value decodes to x' OR '1'='1; it has to stay inside the quoted literal, so it is compared
  // as a name and matches none of the 151 rows.
  EXPECT_EQ(Request("/public/find.zml?n=x%27%20OR%20%271%27%3D%271").body, ".") << "no row, not every row";
  EXPECT_EQ(Request("/public/cast.zml?cols=name&id=2").body, "item 2 &lt;b&gt; &amp; co");
}

TEST_F(SqlPagesCli, AnSqlErrorGivesTheDatabaseErrorPage) {
  const Answer failed = Request("/public/error.zml");
  EXPECT_EQ(failed.status_line.rfind("HTTP/1.1 500", 0), 0u) << failed.status_line;
  EXPECT_NE(failed.body.find("Error D019"), std::string::npos) << failed.body;
  EXPECT_NE(failed.body.find("no such table: nowhere"), std::string::npos) << failed.body;
}

TEST_F(SqlPagesCli, AnSqlErrorTakenByAHandlerRunsItsProcedureAndThePageGoesOn) {
  const Answer handled = Request("/public/handled.zml");
  EXPECT_EQ(handled.status_line, "HTTP/1.1 200 OK") << handled.body;
  // D019 matches the handler's D* pattern, and the text on both sides of the failed query remains.
  EXPECT_EQ(handled.body, "before[sorry D019 list]after");
}

}  // namespace
