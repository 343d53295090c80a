// The application's catalogues at work in the whole engine of an instance
// whose default database is a SQLite file: logins and the rights check of
// its own tables, in this process with a "passwd_check" of the test's, and
// the error texts of its table through `strovane-cli request`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cli/cli_engine.h"
#include "engine/cli/cli_host.h"
#include "engine/foundation/codecs/base64.h"
#include "engine/values/model/zen_list.h"
#include "platform/process/process_run.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr int kTimeoutMs = 30000;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::string StatusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class CatalogueRequests : public ::testing::Test {
 protected:
  CatalogueRequests() { UseTestOdbcDrivers(); }

  // The application's database: these statements on a new SQLite file.
  void MakeDatabase(const std::vector<std::string>& statements) {
    const std::string database = dir_ / "app.db";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\n"
                                     "for s in sys.argv[2:]: c.execute(s)\nc.commit()",
                                     database};
    argv.insert(argv.end(), statements.begin(), statements.end());
    const platform::ProcessResult made = platform::RunProcess(argv, kTimeoutMs);
    ASSERT_EQ(made.exit_code, 0) << made.output;
    AddTestDataSource(source_, "Driver=SQLite3\nDatabase=" + database + "\n");
  }

  // The instance's registry text: its directories, the default context on
  // the database, and `param` values under its "\Param" key.
  std::string Config(const std::string& param = std::string()) const {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    std::filesystem::create_directories(dir_ / "pages");
    std::string config = key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") + "\"\n\"Log Directory\"=\"" +
                         dir_.path() + "\"\n" + key + "\\Database Contexts]\n\"Default Context\"=\"main\"\n" + key +
                         "\\Database Contexts\\main]\n\"database source\"=\"" + source_ + "\"\n";
    if (!param.empty()) config += key + "\\Param]\n" + param;
    return config;
  }

  TempDir dir_;
  // Names of their own: the engines must not hand over to another test's.
  const std::string instance_ = "catalogues" + std::to_string(getpid());
  const std::string source_ = "catalogues_app";
};

// Users 1 ann, 2 bob and 3 cid; cid is in the groups 10 and 11.
class CatalogueLogins : public CatalogueRequests {
 protected:
  void SetUp() override {
    MakeDatabase({
        "CREATE TABLE ident (identity_id INTEGER, login VARCHAR(40), password VARCHAR(100), type VARCHAR(10))",
        "INSERT INTO ident VALUES (1, 'ann', 'x', 'user'), (2, 'bob', 'x', 'user'), (3, 'cid', 'x', 'user'), "
        "(10, 'readers', NULL, 'group'), (11, 'writers', NULL, 'group')",
        "CREATE TABLE group_members (member_id INTEGER, group_id INTEGER)",
        "INSERT INTO group_members VALUES (3, 10), (3, 11)",
        "CREATE TABLE rights (identity_id INTEGER, mode CHAR(1), path VARCHAR(255))",
        "INSERT INTO rights VALUES (1, 'R', '/app'), (2, 'D', '/app'), (10, 'D', '/app'), (11, 'R', '/app'), "
        "(1, 'R', '/sysinfo'), (2, 'D', '/sysinfo')",
    });
    registry_ = std::make_unique<ScopedRegistry>(Config());
    engine_ = std::make_unique<CliEngine>(instance_, CliEngine::Role::kBeside);
    ASSERT_TRUE(engine_->Start(stderr));
    // The application's password check: the user number of "<login>:pw".
    functions_ = std::make_unique<FakeFunctionRegistry>();
    functions_->Register("passwd_check", "passwd_check(user, password)", [](ZenItem& result, ZenItem& args) {
      const std::string user = args.GetListItem(0)->GetString();
      const std::string password = args.GetListItem(1)->GetString();
      const int number = password != "pw" ? 0 : user == "ann" ? 1 : user == "bob" ? 2 : user == "cid" ? 3 : 0;
      result.SetNumber(number, 0);
      return true;
    });
  }
  void TearDown() override {
    functions_.reset();
    engine_.reset();
    registry_.reset();
  }

  // The answer to a GET of `path` by `user` (none: no credentials) from
  // `client`.
  std::string Get(const std::string& path, const std::string& user, const std::string& client = "127.0.0.1") {
    CliHttpRequest request;
    request.path = path;
    request.remote_address = client;
    if (!user.empty()) {
      const std::string credentials = user + ":pw";
      request.headers.push_back(
          "Authorization: Basic " +
          std::string(Base64EncodeLine(credentials.data(), static_cast<int>(credentials.size())).c_str()));
    }
    CliHost host(request);
    engine_->Global().ProcessRequest(host.ecb());
    return host.Answer();
  }

  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<CliEngine> engine_;
  std::unique_ptr<FakeFunctionRegistry> functions_;
};

TEST_F(CatalogueLogins, TheRightsOfTheUserAndItsGroupsDecideAndNoLoginIsSentToTheLoginPage) {
  const struct {
    const char* who;
    const char* path;
    const char* status;
  } cases[] = {
      // Past the rights check a missing page is not found.
      {"ann", "/app/missing.zml", "HTTP/1.1 404 Not Found"},
      {"bob", "/app/missing.zml", "HTTP/1.1 403 Access Denied"},
      {"cid", "/app/missing.zml", "HTTP/1.1 404 Not Found"},  // a group's R over another's D
      {"ann", "/elsewhere/x.zml", "HTTP/1.1 403 Access Denied"},
      {"", "/app/missing.zml", "HTTP/1.1 302 Moved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.path);
    const std::string answer = Get(c.path, c.who);
    EXPECT_EQ(StatusOf(answer), c.status) << answer;
    if (*c.who == '\0') {
      EXPECT_TRUE(Has(answer, "Location: /public/login.zml?method=GET&target=%2Fapp%2Fmissing%2Ezml\r\n")) << answer;
    }
  }
}

TEST_F(CatalogueLogins, SysinfoFromOutsideItsAccessListNeedsAUserWhoseModeThereIsNotD) {
  EXPECT_EQ(StatusOf(Get("/sysinfo/cache.txt", "", "127.0.0.1")), "HTTP/1.1 200 OK") << "inside the list";
  const struct {
    const char* who;
    const char* status;
  } cases[] = {
      {"ann", "HTTP/1.1 200 OK"},
      {"bob", "HTTP/1.1 403 Access Denied"},
      {"cid", "HTTP/1.1 403 Access Denied"},  // no rows: D
      {"", "HTTP/1.1 403 Access Denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    const std::string answer = Get("/sysinfo/cache.txt", c.who, "10.0.0.5");
    EXPECT_EQ(StatusOf(answer), c.status) << answer;
  }
}

// The texts of coded errors from the table "errors", for the languages the
// application accepts.
class CatalogueErrorPages : public CatalogueRequests {
 protected:
  void SetUp() override {
    // The title carries the status, as the built-in one does.
    MakeDatabase({"CREATE TABLE errors (code CHAR(10), lang CHAR(5), error VARCHAR(1000), info TEXT)",
                  "INSERT INTO errors VALUES ('H015', 'de', '404 Nicht gefunden', 'Die Seite $url fehlt.'), "
                  "('H025', 'de', '403 Verboten', 'Der Pfad $path ist nicht erlaubt.')"});
  }
  // `strovane-cli request` of `path` in German.
  std::string GermanRequest(const std::string& path, const std::string& param = std::string()) {
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{
        "KESTRO_REGISTRY_CONFIG=" +
            dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n\n" + Config(param)),
        "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg"), std::string("ODBCSYSINI=") + getenv("ODBCSYSINI"),
        std::string("ODBCINI=") + getenv("ODBCINI")};
    const platform::ProcessResult result = platform::RunProcess(
        {STROVANE_CLI, "--instance", instance_, "request", "-H", "Accept-Language: de", path}, kTimeoutMs, options);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }
};

TEST_F(CatalogueErrorPages, ARowOfTheRequestsLanguageReplacesTheBuiltInText) {
  const std::string answer = GermanRequest("/public/nothing.zml");
  EXPECT_EQ(StatusOf(answer), "HTTP/1.1 404 Nicht gefunden") << answer;
  EXPECT_TRUE(Has(answer, "Die Seite /public/nothing.zml fehlt.")) << answer;
}

TEST_F(CatalogueErrorPages, AttributesInTheRowsTextAreShownAsText) {
  // Markup is no path a page can have: it is refused, with the row's text.
  const std::string answer = GermanRequest("/public/<b>nothing.zml");
  EXPECT_EQ(StatusOf(answer), "HTTP/1.1 403 Verboten") << answer;
  EXPECT_TRUE(Has(answer, "Der Pfad /public/&lt;b&gt;nothing.zml ist nicht erlaubt.")) << answer;
  EXPECT_FALSE(Has(answer, "<b>nothing")) << answer;
}

TEST_F(CatalogueErrorPages, ALanguageTheApplicationDoesNotAcceptKeepsTheBuiltInText) {
  const std::string answer = GermanRequest("/public/nothing.zml", "\"accepted_languages\"=\"en,fi\"\n");
  EXPECT_EQ(StatusOf(answer), "HTTP/1.1 404 Not Found") << answer;
  EXPECT_FALSE(Has(answer, "Nicht gefunden")) << answer;
  EXPECT_TRUE(Has(answer, "The requested URL <b>/public/nothing.zml</b> was not found")) << answer;
}

}  // namespace
