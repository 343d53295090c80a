// Passwords never leave the database functions in the clear: the context's
// password and a connection string show masked unless the caller asks for
// them, and the trace hides the values of password columns.
#include <string>

#include "tests/engine/funcs/db/db_engine.h"

namespace {

constexpr char kSecret[] = "s3cret-Pw";

class DbSecrets : public DbEngine {
 protected:
  void SetUp() override {
    UseSqlite();
    Sql("CREATE TABLE accounts (id INT NOT NULL PRIMARY KEY, login VARCHAR(20), \"UserPassword\" VARCHAR(20))");
    // A second context on the same database that logs in with a password;
    // every thread traces its lines.
    const std::string vault = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_ +
                              "\\Database Contexts\\vault]\n\"database source\"=\"" + source_ +
                              "\"\n\"database authentication\"=\"tester:" + kSecret + "\"\n";
    StartEngine("\"trace options\"=dword:0000000f\n" + vault);
  }
};

TEST_F(DbSecrets, TheContextPasswordShowsOnlyWhenAskedFor) {
  EXPECT_EQ(Results({"db_contextinfo(\"vault\").username", "db_contextinfo(\"vault\").password",
                     "db_contextinfo(\"vault\", false).password", "db_contextinfo(\"vault\", true).password"}),
            (std::vector<std::string>{"tester", "********", "********", kSecret}));
}

// A context made from a connection string: the string holds the password.
TEST_F(DbSecrets, AConnectionStringShowsMasked) {
  const std::string connection = SqliteConnectionString(dir_ / "app.db") + ";PWD=" + kSecret;
  before_expressions_ = [&](GThread& thread) {
    ASSERT_TRUE(thread.BeginTransaction("direct", connection.c_str(), nullptr));
  };
  after_expressions_ = [](GThread& thread) { thread.EndTransaction(); };
  const std::vector<std::string> info =
      Results({"db_transinfo()[0].dbcontext", "db_transinfo()[0].connstring", "db_transinfo()",
               "db_contextinfo(\"direct\").connstring", "db_contextinfo(\"direct\", true).connstring"});
  before_expressions_ = nullptr;
  after_expressions_ = nullptr;
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[0], "direct");
  EXPECT_EQ(info[1], "********");
  EXPECT_EQ(info[2].find(kSecret), std::string::npos) << info[2];
  EXPECT_EQ(info[3], "********");
  EXPECT_EQ(info[4], connection);
}

TEST_F(DbSecrets, TheTraceHidesPasswordColumnValues) {
  const std::string secret = kSecret;
  EXPECT_EQ(Results({"a.id = 1", "a.login = \"ann\"", "a.UserPassword = \"" + secret + "\"",
                     "db_create_record(\"accounts\", a, {\"commit\" => true})"})
                .back(),
            "true");
  const std::string traced = TraceTexts();
  EXPECT_NE(traced.find("Field 'login' value: 'ann'"), std::string::npos) << traced;
  EXPECT_NE(traced.find("Field 'UserPassword' value: '********'"), std::string::npos) << traced;
  EXPECT_EQ(traced.find(secret + "'"), std::string::npos) << "no password value in the trace";
  EXPECT_EQ(Rows("SELECT login, UserPassword FROM accounts"), "[record=[login=ann, userpassword=" + secret + "]]");
}

// Columns are found without regard to case, whichever way the value is named:
// a hash literal's key reaches the column as a variable's member does.
TEST_F(DbSecrets, AHashLiteralsKeyReachesItsColumnInAnyCase) {
  EXPECT_EQ(Result("db_create_record(\"accounts\", {\"id\" => 2, \"login\" => \"bea\", \"UserPassword\" => \"pw2\"}, "
                   "{\"commit\" => true})"),
            "true");
  EXPECT_EQ(Rows("SELECT login, UserPassword FROM accounts WHERE id = 2"), "[record=[login=bea, userpassword=pw2]]");
}

}  // namespace
