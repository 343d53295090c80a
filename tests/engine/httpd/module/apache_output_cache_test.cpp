// A zcache block served by mod_strovane in a real Apache httpd under load
// from ab: its body, which inserts a row in a ztransaction, runs once for all the requests
// while the others wait and send the kept text; strovane-cli request shows
// the same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/engine/httpd/module/apache_engine_suite.h"
#include "tests/fakes/odbc_test_drivers.h"

namespace {

// Checks that a timed cache block runs its body once although many requests ask for it at the same
// moment. WriteSite prepares an instance with two pages and an SQLite table; ab then loads the
// cached page, and a second page without a cache block counts the rows the body left behind. In
// the body the insert stands before the count, so the first run yields the text with 1. The
// command line test passes the same writer, which gives it the same page and an empty table to
// start from.
constexpr char kCachedPage[] =
    "<zcache name=\"hits\" ttl=\"600\"><ztransaction>"
    "<zsql use_current_transaction=\"true\" query=\"insert into hits values (1)\"/></ztransaction>"
    "made after <zsql query=\"select count(*) as n from hits\">$n</zsql> insert(s)</zcache>";

class ApacheOutputCacheTest : public ApacheEngineSuite {
 protected:
  static void SetUpTestSuite() { StartServer(16, WriteSite); }

  // The page, and a SQLite database of its own for each instance.
  static void WriteSite(EngineInstance& instance) {
    const std::filesystem::path source = instance.source_dir();
    const std::filesystem::path data = *dir_ / (instance.name() + "-data");
    std::filesystem::create_directories(source / "public");
    std::filesystem::create_directories(data);
    std::ofstream(source / "public" / "cached.zml", std::ios::binary) << kCachedPage;
    std::ofstream(source / "public" / "count.zml", std::ios::binary)
        << "<zsql query=\"select count(*) as n from hits\">$n</zsql>";
    const std::string database = (data / "site.db").string();
    // The table has to exist before a page is asked for, since both pages query it. The path
    // travels as sys.argv[1], so it needs no quoting inside the script.
    platform::RunProcess({"/usr/bin/python3", "-c",
                          "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
                          "c.execute('create table hits (n integer)')\nc.commit()\n",
                          database},
                         30000, platform::ProcessOptions());
    WriteOdbcConfiguration(data.string(), "[cache_site]\nDriver=SQLite3\nDatabase=" + database + "\nTimeout=5000\n");
    // The data source named here must match the section name written to the ODBC configuration
    // above.
    instance.UseDatabase("\"Default Context\"=\"main\"\n[" + instance.key() +
                             "\\Database Contexts\\main]\n\"database source\"=\"cache_site\"\n",
                         {"ODBCSYSINI=" + data.string(), "ODBCINI=" + (data / "odbc.ini").string()});
  }
  static std::string Body(const std::string& path) {
    const ProgramRun run = Curl({"-s", server_->Url("/app" + path)});
    EXPECT_EQ(run.status, 0) << path;
    return run.out;
  }
};

TEST_F(ApacheOutputCacheTest, TheBodyRunsOnceUnderLoadAndEveryAnswerIsTheKeptText) {
  const ProgramRun ab = RunProgram({"/usr/bin/ab", "-q", "-n", "2000", "-c", "16", server_->Url("/app/public/cached.zml")});
  ASSERT_EQ(ab.status, 0) << ab.out;
  EXPECT_NE(ab.out.find("Complete requests:      2000"), std::string::npos) << ab.out;
  EXPECT_NE(ab.out.find("Failed requests:        0"), std::string::npos) << ab.out;
  // ab prints this line just when some answer had another status, so the search has to come up
  // empty.
  EXPECT_EQ(ab.out.find("Non-2xx responses"), std::string::npos) << ab.out;
  // This page counts the rows at the time of the request: a body that had run twice would give 2
  // here.
  EXPECT_EQ(Body("/public/count.zml"), "1") << "one row for one expiry";
  EXPECT_EQ(Body("/public/cached.zml"), "made after 1 insert(s)");
}

TEST_F(ApacheOutputCacheTest, StrovaneCliRequestShowsTheSameText) {
  for (int i = 0; i < 2; ++i) {
    // A 2 in either round would mean that the table held a second row when the text was made.
    EXPECT_EQ(RunCliRequest(KESTRO_STROVANE_CLI, {"/public/cached.zml"}, WriteSite).body, "made after 1 insert(s)");
  }
}

}  // namespace
