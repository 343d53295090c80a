// Database pages served by mod_strovane in a real Apache httpd, against curl
// on 127.0.0.1: zsql listings of an SQLite database through unixODBC, input
// in a query, and an SQL error, as strovane-cli request shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/httpd/module/apache_engine_suite.h"
#include "tests/engine/pages/sql/sql_page_tree.h"

namespace {

// Fetches pages that query an SQLite database and compares the listings with expected text and
// with the command line's answer. WriteSite lets WriteSqlSite create the pages and the data, then
// gives the instance the database contexts and environment that come back from it. The suite start
// and the command line run use the same writer, so both list equal rows.
class ApacheSqlPagesTest : public ApacheEngineSuite {
 protected:
  static void SetUpTestSuite() { StartServer(8, WriteSite); }

  static void WriteSite(EngineInstance& instance) {
    const SqlSite site = WriteSqlSite(instance.source_dir(), *dir_ / (instance.name() + "-data"), instance.key());
    instance.UseDatabase(site.contexts, site.environment);
  }
  static Answer Get(const std::string& path) {
    const ProgramRun run = Curl({"-D-", server_->Url("/app" + path)});
    EXPECT_EQ(run.status, 0) << path;
    return SplitAnswer(run.out);
  }
};

TEST_F(ApacheSqlPagesTest, RowsAreListedAsStrovaneCliRequestShowsThem) {
  const Answer items = Get("/public/items.zml");
  EXPECT_EQ(items.StatusLine(), "HTTP/1.1 200 OK") << items.head;
  EXPECT_EQ(items.body, ItemsPage());
  const Answer cli = RunCliRequest(KESTRO_STROVANE_CLI, {"/public/items.zml"}, WriteSite);
  EXPECT_EQ(items.body, cli.body);
}

TEST_F(ApacheSqlPagesTest, BoundsNestingAndInputInAQuery) {
  // The bodies are compared whole. The last input decodes to x' OR '1'='1: were its quotes taken
  // as SQL, the condition would hold for each row and rows would be listed, but the page must show
  // just the closing dot.
  const struct {
    const char* path;
    const char* body;
  } cases[] = {
      {"/public/none.zml", "[]"},
      {"/public/start.zml", "3,4,5,"},
      {"/public/nested.zml", "1=item 1 &lt;b&gt; &amp; co;2=item 2 &lt;b&gt; &amp; co;"},
      {"/public/find.zml?n=O%27Brien", "found 151;."},
      {"/public/find.zml?n=x%27%20OR%20%271%27%3D%271", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.path).body, c.body) << c.path;
}

TEST_F(ApacheSqlPagesTest, AnSqlErrorGivesTheDatabaseErrorPage) {
  const Answer failed = Get("/public/error.zml");
  // Searching backwards from position 0 can match at the start alone, so the reason phrase after
  // 500 is left open.
  EXPECT_EQ(failed.StatusLine().rfind("HTTP/1.1 500", 0), 0u) << failed.head;
  EXPECT_NE(failed.body.find("no such table: nowhere"), std::string::npos) << failed.body;
}

}  // namespace
