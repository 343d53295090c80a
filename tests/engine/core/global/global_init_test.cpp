/*
 * Runs GGlobal::Init against fake settings, objects and databases and checks what the engine holds
 * afterwards: catalogues, flags, access list, log lines, or the halt text of a start that failed.
 * Most tests first set up the registry with Configure and the fakes through objects_ and
 * database_, then call Start, which leaves the engine in global_ and the result in started_. Tests
 * that must prepare the object before Init build a GGlobal of their own. Loops over cases reset
 * global_ at the end of each row, so that every row gets a fresh engine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "engine/core/global/gglobal.h"
#include "engine/foundation/settings/gsettings.h"
#include "engine/foundation/sync/gmutex.h"
#include "platform/files/executable_path.h"
#include "platform/machine/machine.h"
#include "tests/engine/core/global/init_test_fixture.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_request.h"
#include "tests/fakes/raised_error.h"

namespace {

using GlobalInit = InitTest;

// Gives back `part` itself when it is found, so callers compare the result with `part`; on a miss
// the failure message then shows the whole text that was searched.
std::string Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos ? part : "(missing) " + part + " in:\n" + text;
}

TEST_F(GlobalInit, WithoutDatabaseOrSourceDirectoryTheEngineStartsWithNothingFound) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  EXPECT_TRUE(global.IsHealthy());
  EXPECT_EQ(global.GetHaltText().str(), "");
  EXPECT_EQ(global.GetComponents(), nullptr);
  EXPECT_TRUE(database_.made.empty()) << "no default context is configured";

  const AppTableFlags flags = global.GetTableFlags();
  EXPECT_FALSE(flags.identities || flags.group_members || flags.rights || flags.error_texts ||
               flags.param_per_identity || flags.translation || flags.request_log || flags.query_log ||
               flags.expression_log);
  EXPECT_EQ(flags.session_store_mode, 0);

  // A parameter object without tables, read once.
  auto* params = dynamic_cast<FakeParam*>(global.GetParams().get());
  ASSERT_NE(params, nullptr);
  EXPECT_FALSE(params->table);
  EXPECT_EQ(params->reads, 1);
  // The engine and the cache share one parameter object, found under the key "param".
  EXPECT_EQ(cache().Find("param"), global.GetParams());

  ASSERT_NE(global.GetApplicationScope(), nullptr);
  EXPECT_FALSE(global.GetApplicationScope()->IsStrict());
  EXPECT_EQ(global.GetApplicationScope()->GetName().str(), "application");
}

TEST_F(GlobalInit, WithoutTheSeamsTheEngineStartsWithAnEmptyCacheAndNoDatabase) {
  InstallObjectCache(nullptr);
  InstallDatabase(nullptr);
  // A default context is configured here on purpose: without a database factory it must lead to
  // null pointers, not to a failed start.
  Configure("", "\"Default Context\"=\"main\"\n");
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  EXPECT_EQ(global.GetParams(), nullptr);
  EXPECT_EQ(global.GetDBEnv(), nullptr);
  EXPECT_EQ(global.GetDBContext(nullptr, nullptr, false), nullptr);
  EXPECT_EQ(global.GetTableFlags().session_store_mode, 0);
  GStr value;
  // With no parameter object to ask, the lookup reports "not found" instead of failing.
  EXPECT_FALSE(global.GetParameter("dns_positive_ttl", value));
  EXPECT_NE(global.GetApplicationScope(), nullptr);
}

TEST_F(GlobalInit, ASecondInitTakesNoLockAndAStartThatCannotGetTheMutexGivesUpQuietly) {
  Configure("");
  GGlobal global(false, "t");
  GGlobalTestAccess::ShortenMutexWaits(global, 20);
  {
    // Holds the engine's mutex while Init tries to get it. The inner block ends before the next
    // Init, which then finds the mutex free and succeeds on the same object, so a start that gave
    // up can be repeated.
    MutexHolder holder(global);
    EXPECT_FALSE(global.Init());
    EXPECT_EQ(global.GetHaltText().str(), "") << "no error for a start that did not get the mutex";
  }
  ASSERT_TRUE(global.Init());
  // The mutex is taken again, and this time Init returns true: an engine that is already
  // initialised answers without waiting for it.
  MutexHolder holder(global);
  EXPECT_TRUE(global.Init());
}

TEST_F(GlobalInit, AMissingLogDirectoryFailsWithTheC017HaltTextAndTheSysinfoListStaysLocal) {
  // The settings are written out directly here, since the log directory has to name a path that
  // does not exist.
  registry_ = std::make_unique<ScopedRegistry>(std::string(kInstanceKey) + "\"Log Directory\"=\"" +
                                               (dir_ / "nowhere") + "\"\n\"Source Directory\"=\"" +
                                               dir_.path() + "\"\n" + kContextsKey);
  GGlobal global(true, "t");
  // Under a request the texts are expanded, as strovane-cli has them.
  global.AttachThread();
  ScopedRequest serve(new FakeRequest());
  EXPECT_FALSE(global.Init());
  EXPECT_FALSE(global.IsInitialised());
  const std::string halt = global.GetHaltText().str();
  // rfind with position 0 matches at the very beginning or not at all, so this tests that the halt
  // text starts with these lines.
  EXPECT_EQ(halt.rfind("Global::Init() caught exception 'GFatalExc':\nError C017: No such directory\n", 0), 0u)
      << halt;
  EXPECT_EQ(Contains(halt, "The directory '" + (dir_ / "nowhere") + "'"),
            "The directory '" + (dir_ / "nowhere") + "'");
  // The access list was never built from the settings: only this host.
  const std::shared_ptr<const HostAcl> acl = global.GetSysinfoAcl();
  // The list exists even though Init failed, so callers can ask it without a null check. It
  // answers 1 for this host and something else for other addresses.
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(acl->Check("127.0.0.1"), 1);
  EXPECT_NE(acl->Check("10.0.0.5"), 1);
}

TEST_F(GlobalInit, TheHostedFirstStartRecoversCrashedTracesAndWritesTheStartLine) {
  const std::filesystem::path source = dir_ / "src";
  std::filesystem::create_directory(source);
  Configure("\"Source Directory\"=\"" + source.string() + "\"\n");
  { std::ofstream(log_dir() / "tmp_1_0.trc") << "+Crashed::Call\n"; }

  GGlobal& global = Start(true);
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  const std::string log = EngineLog();
  EXPECT_EQ(Contains(log, "=========== Previous Program Crash Detected ==========="),
            "=========== Previous Program Crash Detected ===========");
  EXPECT_EQ(Contains(log, "+Crashed::Call\n"), "+Crashed::Call\n");
  // Recovery moves the trace into the error log: its text is found there and the file itself is
  // gone, so the next start does not report the same crash again.
  EXPECT_FALSE(std::filesystem::exists(log_dir() / "tmp_1_0.trc"));
  // The expected text stops at "running as: " because the account that follows depends on the
  // machine. The data file is empty since none is configured.
  const std::string start = "started t version 3.2.12, pid " + std::to_string(getpid()) + "\n\tsourcedir \"" +
                            source.string() + "\", datafile \"\"\n\trunning as: ";
  EXPECT_EQ(Contains(log, start), start);
  EXPECT_EQ(objects_.components_file, (source / "_components.xml").string());
}

TEST_F(GlobalInit, AfterARestartTheRestartLineReplacesRecoveryAndStartLine) {
  const std::filesystem::path source = dir_ / "src";
  std::filesystem::create_directory(source);
  Configure("\"Source Directory\"=\"" + source.string() + "\"\n");
  { std::ofstream(log_dir() / "tmp_1_0.trc") << "+Crashed::Call\n"; }
  GGlobal global(true, "t");
  // The count has to be set before Init, which takes the restart path when it is not zero. The
  // setup is otherwise that of the test above, crashed trace included.
  GGlobalTestAccess::SetRestartCount(global, 1);
  ASSERT_TRUE(global.Init()) << global.GetHaltText().str();
  const std::string log = EngineLog();
  const std::string line = "restarted t version 3.2.12, pid " + std::to_string(getpid()) + "\n\tsourcedir \"" +
                           source.string() + "\", datafile \"\"";
  EXPECT_EQ(Contains(log, line), line);
  // The bracket that ends the line's prefix matters: "restarted t" contains "started t" too, so a
  // search without it would find the restart line.
  EXPECT_EQ(log.find("] started t"), std::string::npos);
  // A restart leaves trace files where they are; recovering them belongs to the first start.
  EXPECT_TRUE(std::filesystem::exists(log_dir() / "tmp_1_0.trc"));
}

// A monotonic clock that moves a quarter of a second at every reading in
// nanoseconds, so a timing between two readings takes exactly that long.
class QuarterSecondReadings final : public platform::Clock {
 public:
  int64_t NowMicros() const override { return platform::SystemClock().NowMicros(); }
  uint64_t MonotonicMs() const override { return platform::SystemClock().MonotonicMs(); }
  // Each call returns the advanced value, so the first reading is 0.25 s, the second 0.5 s, and
  // two successive readings lie exactly 250,000,000 ns apart. A further reading between the start
  // and the end of a timing would stretch it and change the speed the test expects.
  int64_t MonotonicNanos() const override { return nanos_ += platform::kNanosPerSecond / 4; }

 private:
  // Mutable because the clock interface reads through const methods, and atomic so that readings
  // from several threads each get their own step.
  mutable std::atomic<int64_t> nanos_{0};
};

TEST_F(GlobalInit, TheFirstStartTimesThePasswordHashAndTracesItsSpeed) {
  Configure("\"trace options\"=dword:00000005\n");
  QuarterSecondReadings clock;
  ScopedClock use(clock);
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  // 1024 rounds in a quarter of a second.
  EXPECT_EQ(global.GetPasswordHashSpeed(), 4096);
  std::string traces;
  // The test does not know the trace file's exact name, so it joins the text of all files in the
  // log directory that start with "tmp_".
  for (const auto& entry : std::filesystem::directory_iterator(log_dir())) {
    if (entry.path().filename().string().rfind("tmp_", 0) == 0) traces += ReadFile(entry.path());
  }
  const std::string timing = " Benchmarking bcrypt speed\n BCrypt can do about 4096 iterations per second\n";
  // The timing lines must follow the entry line of Init directly, indented by one space as its
  // children.
  EXPECT_EQ(Contains(traces, "+GGlobal::Init\n" + timing), "+GGlobal::Init\n" + timing);

  global.RaisePasswordHashSpeed(1000);
  EXPECT_EQ(global.GetPasswordHashSpeed(), 4096) << "never lowered";
  global.RaisePasswordHashSpeed(5000.5);
  EXPECT_EQ(global.GetPasswordHashSpeed(), 5000.5);
}

TEST_F(GlobalInit, ARestartDoesNotTimeThePasswordHash) {
  Configure("");
  GGlobal global(false, "t");
  GGlobalTestAccess::SetRestartCount(global, 1);
  ASSERT_TRUE(global.Init()) << global.GetHaltText().str();
  // The speed stays 0 on this path, as nothing has measured it.
  EXPECT_EQ(global.GetPasswordHashSpeed(), 0);
}

TEST_F(GlobalInit, TheSettingsAreCopiedAndTheSysinfoListIsBuiltFromThem) {
  // The dword values are hexadecimal, so the trace options 00001000 read as 0x1000. The data file
  // named here does not exist, which does no harm because the engine is not hosted.
  Configure(
      "\"Sysinfo ACL\"=\"10.0.0.0/8\"\n\"userlimit\"=dword:00000003\n\"Source Directory\"=\"" +
      (dir_ / "not-there") + "\"\n\"datafile\"=\"app.wad\"\n\"trace options\"=dword:00001000\n");
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  const AppSettings settings = global.GetSettings();
  EXPECT_EQ(settings.user_limit, 3u);
  EXPECT_EQ(settings.settings_key.str(), "SOFTWARE\\Tuvik Software\\Strovane\\t");
  EXPECT_EQ(settings.source_directory.str(), "") << "not hosted: a source directory that is none is dropped";
  // No signature is configured, so the built-in one fills the field.
  EXPECT_EQ(settings.data_file_signature.str(), kDefaultDataFileSignature);
  EXPECT_EQ(global.GetLogDirectory().str(), log_dir().string());
  EXPECT_EQ(global.GetErrorLogPattern().str(), (log_dir() / "error_%Y-%m.log").string());
  EXPECT_EQ(global.GetTraceOptions(), 0x1000);
  global.SetTraceOptionsOverride(3);
  // The override replaces the configured options and is not merged with them: the result is 3, not
  // 0x1003.
  EXPECT_EQ(global.GetTraceOptions(), 3);

  const std::shared_ptr<const HostAcl> acl = global.GetSysinfoAcl();
  EXPECT_EQ(acl->Check("10.1.2.3"), 1);
  EXPECT_EQ(acl->Check("127.0.0.1"), 0);
  EXPECT_EQ(Contains(EngineLog(), "Warning: tracing is using unbuffered writes - this can affect performance!"),
            "Warning: tracing is using unbuffered writes - this can affect performance!");
}

// The component registry: the one a data file brought, else the source
// directory's; a load failure keeps it out of the cache.
TEST_F(GlobalInit, TheComponentRegistryComesFromTheCacheOrTheSourceDirectory) {
  const std::filesystem::path source = dir_ / "src";
  std::filesystem::create_directory(source);
  Configure("\"Source Directory\"=\"" + source.string() + "\"\n");
  // `kept` says whether GetComponents returns the registry, `cached` whether the cache holds it.
  // They differ in one row: after a GFatalExc the engine keeps the object but the cache does not,
  // while a GHttpExc loses it in both places.
  struct Case {
    const char* name;
    int failure;  // 0 none, 1 GFatalExc, 2 GHttpExc while loading
    bool in_cache_before;
    bool kept;
    bool cached;
  };
  for (const Case& row : {Case{"loads", 0, false, true, true}, Case{"fails", 1, false, true, false},
                          Case{"http error", 2, false, false, false}, Case{"from a data file", 0, true, true, true}}) {
    SCOPED_TRACE(row.name);
    objects_.components_file.clear();
    // This hook and the one below capture variables of the current row by reference, so both are
    // set anew in each round, before Start runs them.
    objects_.on_components_flush = [&] {
      if (row.failure == 1) throw new GFatalExc(new GErrMsg('S', 8));
      if (row.failure == 2) throw new GHttpExc(new GErrMsg('H', 15));
    };
    refptr<FakeComponents> brought = new FakeComponents("/_components.xml");
    objects_.on_cache_made = [&](FakeCache& made) {
      if (row.in_cache_before) made.InsertObj(brought);
    };
    GGlobal& global = Start();
    ASSERT_TRUE(started_) << global.GetHaltText().str();
    EXPECT_EQ(global.GetComponents() != nullptr, row.kept);
    EXPECT_EQ(cache().Find("/_components.xml") != nullptr, row.cached);
    if (row.in_cache_before) {
      // The very object from the cache is used, and the empty file name proves that no second
      // registry was built from the source directory.
      EXPECT_EQ(global.GetComponents(), brought);
      EXPECT_EQ(objects_.components_file, "") << "none made";
    } else {
      EXPECT_EQ(objects_.components_file, (source / "_components.xml").string());
    }
    global_.reset();
  }
}

// Which catalogues start-up makes, by the tables the default database has.
TEST_F(GlobalInit, TheTablesOfTheDefaultDatabaseDecideTheCatalogues) {
  using Tables = std::map<std::string, std::set<std::string>>;
  // Maps each table to the columns the fake reports for it. Columns matter for the session table
  // alone: "servername" leads to store mode 2 here, "id" to mode 1 in a case below, and no session
  // table to mode 0.
  const Tables all = {{"ident", {}},         {"param_name", {}}, {"param_value", {}}, {"param_selection", {}},
                      {"group_members", {}}, {"rights", {}},     {"errors", {}},      {"translation", {}},
                      {"exprlog", {}},       {"reqlog_string", {}}, {"reqlog_row", {}}, {"querylog", {}},
                      {"session", {"servername"}}};
  struct Case {
    const char* name;
    const char* zorur;
    Tables tables;
    const char* flags;         // the flags set, in AppTableFlags order
    const char* param_uses;    // what the parameters depend on
    bool param_table;
    // An empty string means identities were made on the built-in table, a name means they were
    // made on that external table.
    const char* identity_table;  // the external table of the identities; "-" for none made
    int session_mode;
  };
  // The rows pin down how the tables depend on one another. Parameters per identity need all three
  // param_ tables and identities; with param_selection missing, the plain "param" table serves
  // instead. Group members and rights are dropped when there are no identities. Once the setting
  // names "users", an existing "ident" table is no substitute for it. The request log needs both
  // of its tables, so reqlog_row alone leaves it off while the query log stands by itself.
  const Case cases[] = {
      {"none", "", {}, "", "", false, "-", 0},
      {"all", "", all,
       "identities group_members rights error_texts param_per_identity translation request_log query_log "
       "expression_log",
       "param_name param_value param_selection ident", true, "", 2},
      {"two of three per-identity tables", "", {{"ident", {}}, {"param_name", {}}, {"param_value", {}}, {"param", {}}},
       "identities", "", true, "", 0},
      {"per-identity tables without identities", "",
       {{"param_name", {}}, {"param_value", {}}, {"param_selection", {}}, {"group_members", {}}, {"rights", {}}},
       "", "", false, "-", 0},
      {"external identities", "users", {{"users", {}}, {"session", {"id"}}}, "identities", "", false, "users", 1},
      {"external identities without their table", "users", {{"ident", {}}}, "", "", false, "-", 0},
      {"half the request log", "", {{"reqlog_row", {}}, {"querylog", {}}}, "query_log", "", false, "-", 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Configure(std::string("\"zorur ident\"=\"") + row.zorur + "\"\n", "\"Default Context\"=\"main\"\n");
    // Has to happen before Start, because Init looks at the tables once to decide the flags.
    database_.Configure("main", "MAINDSN").tables = row.tables;
    GGlobal& global = Start();
    ASSERT_TRUE(started_) << global.GetHaltText().str();

    const AppTableFlags flags = global.GetTableFlags();
    std::string set;
    // The first entry spells out std::pair and the braced ones after it take their type from that.
    // Their order is the order of the names in `set`, so it must agree with the `flags` strings of
    // the cases.
    for (const auto& [flag, name] :
         {std::pair{flags.identities, "identities"}, {flags.group_members, "group_members"}, {flags.rights, "rights"},
          {flags.error_texts, "error_texts"}, {flags.param_per_identity, "param_per_identity"},
          {flags.translation, "translation"}, {flags.request_log, "request_log"}, {flags.query_log, "query_log"},
          {flags.expression_log, "expression_log"}}) {
      if (flag) set += (set.empty() ? "" : " ") + std::string(name);
    }
    EXPECT_EQ(set, row.flags);
    EXPECT_EQ(flags.session_store_mode, row.session_mode);

    auto* params = dynamic_cast<FakeParam*>(global.GetParams().get());
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->table, row.param_table);
    std::string uses;
    // Joined in the order they are held, so the comparison checks the order of the dependencies as
    // well as their names.
    for (const std::string& name : params->uses) uses += (uses.empty() ? "" : " ") + name;
    EXPECT_EQ(uses, row.param_uses);

    // The cast of a null pointer gives null, which the next line turns into "-" for rows where no
    // identities were made.
    auto* identities = dynamic_cast<FakeIdentity*>(global.GetIdentities().get());
    EXPECT_EQ(identities ? identities->external_table : "-", row.identity_table);
    // Identities and group members depend on each other, so both directions are checked. Reading
    // identities->uses without a null check relies on the rule that this flag is never set without
    // identities.
    if (flags.group_members) {
      EXPECT_EQ(identities->uses, std::vector<std::string>{"group_members"});
      auto* members = dynamic_cast<FakeCacheObj*>(cache().Find("group_members").get());
      ASSERT_NE(members, nullptr);
      EXPECT_EQ(members->uses, std::vector<std::string>{"ident"});
    }
    if (flags.rights) {
      auto* rights = dynamic_cast<FakeRights*>(cache().Find("rights").get());
      ASSERT_NE(rights, nullptr);
      EXPECT_EQ(rights->uses, std::vector<std::string>{"ident"});
    }
    if (flags.error_texts) {
      auto* errors = dynamic_cast<FakeErrors*>(global.GetErrorTexts().get());
      ASSERT_NE(errors, nullptr);
      EXPECT_EQ(errors->validations, 1);
    }
    if (flags.translation) {
      auto* translation = dynamic_cast<FakeTranslation*>(global.GetTranslation().get());
      ASSERT_NE(translation, nullptr);
      EXPECT_TRUE(translation->database);
      // Not hosted, start-up leaves it dirty; the first use brings it up to date.
      EXPECT_EQ(translation->validations, 1);
      EXPECT_FALSE(translation->dirty);
    }
    global_.reset();
  }
}

TEST_F(GlobalInit, ErrorTextsADataFileBroughtAreTakenFromTheCache) {
  Configure("", "\"Default Context\"=\"main\"\n");
  // The errors table exists as well, so the test shows that an object already in the cache is
  // preferred to a new one made for the table. It is still validated once during the start.
  database_.Configure("main", "MAINDSN").tables = {{"errors", {}}};
  refptr<FakeErrors> brought = new FakeErrors("errors");
  objects_.on_cache_made = [&](FakeCache& made) { made.InsertObj(brought); };
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  EXPECT_EQ(global.GetErrorTexts(), brought);
  EXPECT_EQ(brought->validations, 1);
}

TEST_F(GlobalInit, TheApplicationScopeIsStrictWhenStrictVarscopesReadsAsANumberOtherThanZero) {
  for (const auto& [value, strict] : {std::pair{"1", true}, {"0", false}, {"x", false}, {"12abc", true}, {"", false}}) {
    SCOPED_TRACE(value);
    // The fake's values outlive a row; without this the last case, which sets nothing, would still
    // see "12abc" from the one before.
    objects_.param_values.clear();
    // An empty string stands for a parameter that is not set at all. Of the others, "12abc" counts
    // as 12 and is strict, while "x" has no leading number, counts as 0 and is not.
    if (*value) objects_.param_values["strict_varscopes"] = value;
    GGlobal& global = Start();
    ASSERT_TRUE(started_) << global.GetHaltText().str();
    EXPECT_EQ(global.GetApplicationScope()->IsStrict(), strict);
    global_.reset();
  }
}

TEST_F(GlobalInit, AnInvalidDefaultContextFailsTheStartWithD015) {
  Configure("", "\"Default Context\"=\"main\"\n");
  database_.Configure("main", "MAINDSN").valid = false;
  // Start hands back the engine even when Init failed, which is what lets the test read the halt
  // text.
  GGlobal& global = Start();
  EXPECT_FALSE(started_);
  EXPECT_EQ(Contains(global.GetHaltText().str(), "Error D015: Invalid database context"),
            "Error D015: Invalid database context");
}

TEST_F(GlobalInit, TheModuleNameIsTheNameGivenElseTheProgramWhenHosted) {
  Configure("");
  {
    // Init is not called in this test: the name is settled by the constructor. The blocks destroy
    // each engine before the next is built.
    GGlobal named(true, "shop");
    EXPECT_EQ(named.GetModuleName().str(), "shop");
  }
  {
    GGlobal hosted(true, nullptr);
    EXPECT_EQ(hosted.GetModuleName().str(), platform::CurrentExecutablePath());
  }
  GGlobal plain(false, nullptr);
  EXPECT_EQ(plain.GetModuleName().str(), "unnamed.dll");
}

TEST_F(GlobalInit, TheProductNameIsTheSystemsPrettyNameWithX64OnX86_64) {
  // This stays the expected name if the file cannot be opened or has no such line, because the
  // loop below then changes nothing.
  std::string pretty = "(unknown product name)";
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // "PRETTY_NAME=" is 12 characters long, so the rest is the value. One pair of quotes is
    // removed, turning "Some Linux 1" in quotes into the bare words; the size check keeps a lone
    // quote from being cut twice.
    pretty = line.substr(12);
    if (pretty.size() >= 2 && pretty.front() == '"') pretty = pretty.substr(1, pretty.size() - 2);
  }
  GGlobal& global = Start();
  EXPECT_EQ(global.GetProductName().str(), pretty + (platform::IsX86_64Machine() ? " x64" : ""));
}

TEST_F(GlobalInit, WhileItLivesTheApplicationObjectIsTheFoundationsApplication) {
  // Remembered because the engine must put back whatever was registered before it, which need not
  // be null.
  ApplicationHooks* before = Application();
  {
    GGlobal& global = Start();
    EXPECT_EQ(Application(), &global);
    EXPECT_EQ(GGlobal::Current(), &global);
    objects_.param_values["dns_positive_ttl"] = "600";
    global_.reset();
  }
  EXPECT_EQ(Application(), before);
  EXPECT_EQ(GGlobal::Current(), nullptr);

  objects_.param_values["dns_positive_ttl"] = "600";
  GGlobal& global = Start();
  GStr value;
  ASSERT_TRUE(global.GetParameter("dns_positive_ttl", value));
  EXPECT_EQ(value.str(), "600");
  EXPECT_FALSE(global.GetParameter("dns_negative_ttl", value));

  // CatchRaised returns the exception as an owned object, so the test can inspect the code, the
  // attributes and the debug text after the throw. The "file" attribute is empty as no data file
  // is configured, and the argument ends up as the debug text.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { global.ThrowInvalidDataFile("record 3 is cut"); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "C005");
  EXPECT_EQ(RaisedAttr(*raised, "file"), "");
  EXPECT_EQ(raised->GetError()->GetDebugInfo().str(), "record 3 is cut");
}

TEST_F(GlobalInit, RunningOutOfMemoryRaisesW004AndHaltsTheEngine) {
  // Start installs a new-handler of the engine's own; the one found here has to be back in place
  // once the engine is destroyed.
  std::new_handler before = std::get_new_handler();
  {
    GGlobal& global = Start();
    // Fetches the installed handler and calls it directly, which tests its effect without using up
    // any memory.
    std::unique_ptr<GFatalExc> raised = CatchRaised([] { std::get_new_handler()(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode().str(), "W004");
    EXPECT_TRUE(global.IsHalted()) << "W004 is fatal";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 2^62 bytes is more than an allocator can provide, so operator new fails and calls the
    // handler. Volatile keeps the compiler from reasoning about the size at compile time. The
    // sanitizers bring their own operator new, which treats such a request differently, so this
    // part is left out under them.
    volatile size_t huge = size_t{1} << 62;
    raised = CatchRaised([&] { ::operator delete(::operator new(huge)); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetError()->GetCode().str(), "W004");
#endif
    // The engine has to be gone before the last check, since its destruction is what restores the
    // handler.
    global_.reset();
  }
  EXPECT_EQ(std::get_new_handler(), before);
}

}  // namespace
