/*
 * Checks how a context takes its settings either from its own registry subkey or from a connection
 * string, and what it later learns from the driver. The registry tests share one block of entries
 * holding a subkey per situation, and a scripted driver answers the ODBC calls. Facts about the
 * DBMS and its isolation levels reach the context only through a connection, so tests set the
 * driver's replies before they connect or ask.
 */
#include "engine/db/connection/gdbcontext.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/db/dialect/isolation_levels.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/fakes/scoped_registry.h"

namespace {

constexpr char kContextsKey[] = "SOFTWARE\\Tuvik Software\\Strovane\\app\\Database Contexts";

// Gives the header line of one subkey in registry export form. The value lines that follow belong
// to that subkey until the next header.
std::string Key(const std::string& context) {
  return "[HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\" + context + "]\n";
}

// Names starting with '#', '_' or ';' must be passed over even by strict reading, which otherwise
// refuses names it does not know. The '#' entry holds 2 beside a real limit of 4, so a reader that
// merely stripped the mark could be caught by the number. Subkeys and values mix upper and lower
// case on purpose of the lookup tests.
std::string Entries() {
  return Key("Main") +
         "\"Database Source\"=\"maindsn\"\n"
         "\"Database Schema\"=\"dbo\"\n"
         "\"Query Timeout\"=dword:0000001e\n"
         "\"#Connections Limit\"=dword:00000002\n"
         "\"_note\"=\"not a setting\"\n"
         "\";old\"=\"commented out\"\n"
         "\"Connections Limit\"=dword:00000004\n"
         "\"Database Authentication\"=\"alice:pa:ss:word\"\n"
         "\"Transaction Isolation\"=dword:00000008\n"
         "\"DB_Update Collation\"=\"Latin1_General_CS_AS\"\n"
         "\"trans_init\"=\"SET a\"\n"
         "\"TRANS_EXIT\"=\"SET b\"\n"
         "\"conn_init\"=hex(7):53,00,45,00,54,00,00,00,63,00,00,00,00,00\n"
         "\"conn_exit\"=\"SET d\"\n" +
         Key("plain") + "\"database source\"=\"plaindsn\"\n" +
         Key("negative") +
         "\"database source\"=\"n\"\n"
         "\"query timeout\"=dword:ffffffff\n"
         "\"connections limit\"=dword:00000000\n"
         "\"transaction isolation\"=dword:ffffffff\n" +
         Key("nocolon") + "\"database source\"=\"n\"\n\"database authentication\"=\"bob\"\n" +
         Key("scrambled") + "\"database source\"=\"s\"\n\"database authentication\"=\"" +
         ScrambleSecretWithKey(kDefaultScrambleKey, "carol:se:cret", nullptr).str() + "\"\n" +
         Key("strange") + "\"database source\"=\"x\"\n\"colour\"=\"blue\"\n" +
         Key("nosource") + "\"query timeout\"=dword:0000000a\n";
}

class GDBContextTest : public DbTest {
 protected:
  // The null connection string sends the context to the registry. Reading happens in the
  // constructor, so a refused subkey raises out of this call.
  refptr<GDBContext> Registry(const char* name, bool strict = true) {
    return new GDBContext(env_, GStr(kContextsKey), name, nullptr, strict);
  }

  ScopedRegistry registry_{Entries()};
  // Declared before env_, which is built on it and so must be destroyed first.
  FakeOdbc odbc_;
  GDBEnv env_{odbc_};
};

TEST_F(GDBContextTest, ReadsItsSubkeyByLowerCaseValueNames) {
  // The subkey is written "Main" and asked for as "MAIN"; the context keeps the name in lower
  // case.
  refptr<GDBContext> context = Registry("MAIN");
  EXPECT_TRUE(context->IsValid());
  EXPECT_EQ(context->GetName(), "main");
  EXPECT_EQ(context->GetSource(), "maindsn");
  EXPECT_EQ(context->GetSchema(), "dbo");
  // The entry is hexadecimal: 0x1e is 30.
  EXPECT_EQ(context->GetQueryTimeout(), 30);
  EXPECT_EQ(context->GetConnectionsLimit(), 4);
  EXPECT_EQ(context->GetUser(), "alice");
  // Only the first colon separates user from password; later ones belong to the password.
  EXPECT_EQ(context->GetPassword(), "pa:ss:word");
  EXPECT_EQ(context->GetDefaultIsolation(), 8);
  EXPECT_EQ(context->GetCollation(), "Latin1_General_CS_AS");
  EXPECT_EQ(context->GetTransInit(), "SET a");
  EXPECT_EQ(context->GetTransExit(), "SET b");
  // The entry is a multi-string value, whose parts come back joined by a line feed.
  EXPECT_EQ(context->GetConnInit(), "SET\nc");
  EXPECT_EQ(context->GetConnExit(), "SET d");
  EXPECT_EQ(context->GetConnectionString(), "");
}

// One subkey has no numbers at all. The other has ffffffff, which is -1 as a signed 32-bit number,
// and a connections limit of 0. Both end with 60, 15 and 0, so zero and negative entries count as
// not set.
TEST_F(GDBContextTest, MissingOrNonPositiveNumbersKeepTheirDefaults) {
  for (const char* name : {"plain", "negative"}) {
    refptr<GDBContext> context = Registry(name);
    EXPECT_EQ(context->GetQueryTimeout(), 60) << name;
    EXPECT_EQ(context->GetConnectionsLimit(), 15) << name;
    EXPECT_EQ(context->GetDefaultIsolation(), 0) << name;
    EXPECT_EQ(context->GetUser(), "") << name;
  }
}

TEST_F(GDBContextTest, AuthenticationSplitsAtTheFirstColonAfterUnscrambling) {
  refptr<GDBContext> nocolon = Registry("nocolon");
  EXPECT_EQ(nocolon->GetUser(), "bob");
  // Without a colon the whole text is the user name and the password stays empty.
  EXPECT_EQ(nocolon->GetPassword(), "");
  // The scrambled text hides the colon, so it has to be unscrambled before it is split.
  refptr<GDBContext> scrambled = Registry("scrambled");
  EXPECT_EQ(scrambled->GetUser(), "carol");
  EXPECT_EQ(scrambled->GetPassword(), "se:cret");
  // The password found this way is also registered for masking, not just the one from a connection
  // string.
  EXPECT_EQ(scrambled->GetSecrets().Apply(GStr("pw se:cret")), "pw ********");
}

TEST_F(GDBContextTest, StrictReadingRefusesUnknownValuesAndAMissingSource) {
  // This subkey does have a source; the unknown value alone makes strict reading fail. The error
  // names the full path of the value, root key included.
  std::unique_ptr<GFatalExc> unknown = Raised<GFatalExc>([&] { Registry("strange"); });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->GetError()->GetCode(), "C002");
  EXPECT_EQ(Attr(unknown->GetError(), "name"),
            "HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\strange\\colour");
  // A missing source is reported under its display name with the expected registry type, as there
  // is no stored value name to quote.
  std::unique_ptr<GFatalExc> missing = Raised<GFatalExc>([&] { Registry("nosource"); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->GetError()->GetCode(), "C016");
  EXPECT_EQ(Attr(missing->GetError(), "name"),
            "HKEY_LOCAL_MACHINE\\" + std::string(kContextsKey) + "\\nosource\\Database Source");
  EXPECT_EQ(Attr(missing->GetError(), "type"), "REG_SZ");
}

TEST_F(GDBContextTest, LenientReadingSkipsWhatStrictReadingRefuses) {
  refptr<GDBContext> strange = Registry("strange", false);
  EXPECT_TRUE(strange->IsValid());
  EXPECT_EQ(strange->GetSource(), "x");
  refptr<GDBContext> nosource = Registry("nosource", false);
  EXPECT_TRUE(nosource->IsValid());
  // Lenient reading still takes the settings it knows: 0x0a gives 10 in place of the default 60.
  EXPECT_EQ(nosource->GetQueryTimeout(), 10);
}

// Neither case raises, although reading is strict by default; callers have to ask IsValid.
TEST_F(GDBContextTest, NoNameOrNoSubkeyLeavesTheContextInvalid) {
  EXPECT_FALSE(Registry("")->IsValid());
  EXPECT_FALSE(Registry("absent")->IsValid());
}

TEST_F(GDBContextTest, AConnectionStringNeedsNoRegistry) {
  // No subkey of this name exists and reading is strict, yet the context is valid because the
  // string replaces the registry.
  refptr<GDBContext> context =
      new GDBContext(env_, GStr(kContextsKey), "Absent", "Driver=SQLite3;Database=x;PWD={a;b}}c}", true);
  EXPECT_TRUE(context->IsValid());
  EXPECT_EQ(context->GetName(), "absent");
  EXPECT_EQ(context->GetSource(), "");
  // Inside braces "}}" stands for one "}", so the password is masked in its unescaped form. The
  // complete connection string is masked as a unit as well.
  EXPECT_EQ(context->GetSecrets().Apply(GStr("a;b}c and Driver=SQLite3;Database=x;PWD={a;b}}c}")),
            "******** and ********");
}

class IsolationTest : public GDBContextTest {
 protected:
  // A context whose driver offers `options`.
  refptr<GDBContext> Offering(SQLUINTEGER options) {
    // The reply has to be in place before ReadIsolationOptions asks for it through the connection.
    odbc_.SetInfoNumber(SQL_TXN_ISOLATION_OPTION, options);
    refptr<GDBContext> context = ConnectionContext(env_, "Driver=Fake");
    GDBConn conn(context.get());
    context->ReadIsolationOptions(conn);
    return context;
  }
};

// Levels are single bits, and a known name still gives -1 when its bit is not offered: "committed"
// is 2, but only 8 is on offer, so 0x2 is logged. A null or empty name gives 0 and is no error.
TEST_F(IsolationTest, NamesMapToOfferedLevelsOnly) {
  refptr<GDBContext> sqlite_like = Offering(8);
  const struct {
    const char* name;
    int32_t level;
  } cases[] = {
      {nullptr, 0}, {"", 0}, {"serializable", 8}, {"SERIALIZABLE", 8}, {"committed", -1},
      {"snapshot", -1}, {"chaos", -1}, {"uncommited", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlite_like->FindValidIsolation(c.name), c.level) << c.name;
  EXPECT_NE(ErrorLog().find("0x2 is not a valid isolation level"), std::string::npos);

  refptr<GDBContext> server = Offering(1 | 2 | 4 | 8 | 32);
  EXPECT_EQ(server->FindValidIsolation("SnapShot"), 32);
  EXPECT_EQ(server->FindValidIsolation("uncommitted"), 1);
  EXPECT_FALSE(server->IsValidIsolation(16));
  // 3 combines two offered bits, but a level must be exactly one.
  EXPECT_FALSE(server->IsValidIsolation(3));
}

TEST_F(IsolationTest, TheOptionsAreAllWhenTheDriverSaysNoneAndUnknownWhenItCannotSay) {
  // Runs before the replies below are scripted, so it does not use them up.
  EXPECT_EQ(Offering(0)->GetIsolationOptions(), 255);
  odbc_.Script("SQLGetInfo", {});  // the DBMS name and version, as the connection is made
  odbc_.Script("SQLGetInfo", {});
  // Third in the queue, so this failure meets the isolation query. The options become -1, and then
  // even 32 is accepted although the driver was set to 8.
  odbc_.Script("SQLGetInfo", {SQL_ERROR, {{"S1096", 0, "[x]information type out of range"}}});
  refptr<GDBContext> silent = Offering(8);
  EXPECT_EQ(silent->GetIsolationOptions(), -1);
  EXPECT_TRUE(silent->IsValidIsolation(32));
  EXPECT_NE(ErrorLog().find("DBContext 'test': No transaction isolation options available: "), std::string::npos);
}

TEST(IsolationLevels, NamesAndDisplayNames) {
  EXPECT_EQ(IsolationLevelName(1), "uncommited");
  EXPECT_EQ(IsolationLevelName(2), "committed");
  EXPECT_EQ(IsolationLevelName(4), "repeatable");
  EXPECT_EQ(IsolationLevelName(8), "serializable");
  EXPECT_EQ(IsolationLevelName(32), "snapshot");
  // A level without a name is given as its decimal number.
  EXPECT_EQ(IsolationLevelName(16), "16");
  EXPECT_EQ(IsolationLevelFromName("Repeatable"), 4);
  // Null is unknown here, whereas FindValidIsolation turns it into 0.
  EXPECT_EQ(IsolationLevelFromName(nullptr), -1);
}

TEST_F(GDBContextTest, TheDbmsNameChoosesTheDialect) {
  refptr<GDBContext> context = ConnectionContext(env_, "Driver=Fake");
  // Before a connection has been made the dialect has no DBMS name.
  EXPECT_EQ(context->GetDialect().dbms_name, std::string());
  odbc_.SetInfoText(SQL_DBMS_NAME, "Microsoft SQL Server");
  odbc_.SetInfoText(SQL_DBMS_VER, "09.00.1399");
  GDBConn conn(context.get());
  EXPECT_EQ(conn.GetDBMSName(), "Microsoft SQL Server");
  EXPECT_EQ(context->GetDBMSVersion(), "09.00.1399");
  EXPECT_TRUE(context->GetDialect().sql_server);
  // The major version is the number before the first dot: "09.00.1399" gives 9.
  EXPECT_EQ(context->GetSqlServerVersion(), 9);
}

TEST_F(GDBContextTest, ADbmsNameThatCannotBeReadIsLoggedAndLeftEmpty) {
  refptr<GDBContext> context = ConnectionContext(env_, "Driver=Fake");
  // The failing query raises nothing: the name stays empty, the version stays 0, and the log names
  // the context.
  odbc_.Script("SQLGetInfo", {SQL_ERROR, {{"08S01", 0, "[x]gone"}}});
  GDBConn conn(context.get());
  context->ReadDBMSInfo(conn);
  EXPECT_EQ(context->GetDBMSName(), "");
  EXPECT_EQ(context->GetSqlServerVersion(), 0);
  EXPECT_NE(ErrorLog().find("Cannot get DBMS name or version for database context 'test'"), std::string::npos);
}

}  // namespace
