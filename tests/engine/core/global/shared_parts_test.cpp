/*
 * Tests what an application object makes on first need and then shares among its threads: object
 * cache, database contexts, request semaphore, action handler, session manager. Where settings
 * matter, Configure writes the registry first, LoadSettings reads it, and only then are the
 * getters called. The database fake records what was made and how often, which tells a shared
 * object from a second one. Tests with several threads use latches, either to make first calls
 * collide or to hold requests in place while they are looked up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/values/regexp/regexp_tables.h"
#include "platform/threads/thread_id.h"
#include "tests/engine/core/global/init_test_fixture.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/raised_error.h"

namespace {

using SharedParts = InitTest;

TEST_F(SharedParts, AMutexTimeoutCarriesTheStacksOfTheOtherThreads) {
  Configure("");
  GGlobal global(false, "t");
  global.LoadSettings();
  // Both options are needed for the dump expected below: the scope's name and its arguments,
  // "order=42".
  global.SetTraceOptionsOverride(kTraceScopes | kTraceArguments);
  // Three waits have to run out in this test; at the engine's 30 s each they would take a minute
  // and a half.
  GGlobalTestAccess::ShortenMutexWaits(global, 50);
  // The calling thread has an object too, yet the dump must name the holder alone.
  global.AttachThread();
  unsigned long holder_id = 0;
  {
    // The constructor returns only once the other thread has the mutex, so the calls below are
    // sure to meet it locked. The end of the block lets it go and joins the thread.
    MutexHolder holder(global);
    holder_id = holder.id();
    for (const auto& [name, make] :
         {std::pair<const char*, std::function<void()>>{"GetCache", [&] { global.GetCache(); }},
          {"NextURLNumber", [&] { global.NextURLNumber(); }},
          {"GetDBContext", [&] { global.GetDBContext("orders", nullptr, false); }}}) {
      SCOPED_TRACE(name);
      std::unique_ptr<GFatalExc> raised = CatchRaised(make);
      ASSERT_NE(raised, nullptr);
      EXPECT_EQ(raised->GetError()->GetCode().str(), "W002");
      // rfind from position 0 matches at the very start or not at all, so this tests for a prefix.
      EXPECT_EQ(RaisedAttr(*raised, "location").rfind("global:", 0), 0u) << RaisedAttr(*raised, "location");
      // %4lX pads the id with blanks to four places: 0x2A becomes "  2A". The trace's file name
      // further down is not padded.
      EXPECT_EQ(RaisedAttr(*raised, "threadinfo"),
                std::string(GStr::Format("Stack dump of thread %4lX:\n", holder_id).c_str()) +
                    "Internal stack dump follows:\n\tHolder::Work(order=42)\n-----------(end)------------\n\n");
    }
    // The foundation's locks name their place in full.
    std::unique_ptr<GFatalExc> raised = CatchRaised([&] { Application()->ThrowMutexTimeout("tsscope:12"); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(RaisedAttr(*raised, "location"), "tsscope:12");
  }
  // The holder's trace is kept as erroneous.
  EXPECT_TRUE(std::filesystem::exists(log_dir() / GStr::Format("tmp_%lX_0.err", holder_id).c_str()));
}

TEST_F(SharedParts, EachPartIsMadeOnceForAllThreads) {
  Configure("");
  GGlobal global(false, "t");
  global.LoadSettings();
  constexpr int kThreads = 8;
  // Lets the eight threads go together, so that their first calls compete to make the parts.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread writes only its own element, and the elements are
  // read after the joins, so no lock is needed.
  std::vector<std::vector<const void*>> seen(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = {global.GetCache(), global.GetDBEnv(), global.GetRequestSemaphore(), global.GetRegexpTables()};
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Compares all four pointers at once with those the first thread got.
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[i], seen[0]);
  EXPECT_NE(seen[0][0], nullptr);
  EXPECT_NE(seen[0][1], nullptr);
  EXPECT_EQ(database_.envs_made, 1);
  EXPECT_EQ(global.GetRegexpTables(), Cp1252RegexpTables());
}

TEST_F(SharedParts, TheRequestSemaphoreCountsTheUserLimit) {
  // A limit of 2 allows two acquires and refuses the third; a limit of 0 is treated as 1.
  for (const auto& [limit, count] : {std::pair{"00000002", 2}, {"00000000", 1}}) {
    SCOPED_TRACE(limit);
    Configure(std::string("\"userlimit\"=dword:") + limit + "\n");
    GGlobal global(false, "t");
    global.LoadSettings();
    GSemaphore* semaphore = global.GetRequestSemaphore();
    for (int i = 0; i < count; ++i) EXPECT_TRUE(GMutex::Acquire(semaphore->Handle(), 0));
    // With a wait of 0 a used-up semaphore refuses at once instead of blocking the test.
    EXPECT_FALSE(GMutex::Acquire(semaphore->Handle(), 0));
    for (int i = 0; i < count; ++i) EXPECT_TRUE(semaphore->Release());
  }
  EXPECT_NE(EngineLog().find("The setting \"userlimit\" is 0; the engine runs one request at a time."),
            std::string::npos);
}

TEST_F(SharedParts, URLNumbersCountFromOne) {
  // Needs neither Configure nor LoadSettings: the numbering does not depend on the settings.
  GGlobal global(false, "t");
  EXPECT_EQ(global.NextURLNumber(), 1);
  EXPECT_EQ(global.NextURLNumber(), 2);
  EXPECT_EQ(global.NextURLNumber(), 3);
}

TEST_F(SharedParts, TheFunctionsAreThoseTheFunctionLibraryInstalled) {
  GGlobal global(false, "t");
  EXPECT_EQ(global.ZenFuncPtr(), nullptr);
  {
    FakeFunctionRegistry functions;
    // The pointer follows the registry's lifetime: set while it exists and null again after the
    // block, so the application object must not keep an old value.
    EXPECT_EQ(global.ZenFuncPtr(), &functions);
  }
  EXPECT_EQ(global.ZenFuncPtr(), nullptr);
}

// A host's application object with an action handler, a session manager
// and requests without control block of its own.
class HostGlobal : public TestGlobal {
 public:
  class Action : public GAction {
   public:
    bool RunAction(ThreadRequest&, const GStr&) override { return true; }
    void ViewSysinfo(ThreadRequest&, const GStr&) override {}
  };
  class Sessions : public GSessionManager {
   public:
    explicit Sessions(HostGlobal& host) : host_(host) {}
    // Runs inside the first GetSessionManager. The call is counted and the request's flag noted
    // before the throw, so a failing reload leaves the same records as a working one.
    void Reload() override {
      ++host_.reloads;
      host_.ignoring_during_reload = host_.own_request->IsIgnoringClientDisconnect();
      if (host_.reload_fails) throw new GFatalExc(new GErrMsg('D', 19));
    }
    // Counts only the passes that are told to expire sessions; the others leave no mark.
    void GC(bool expire, bool) override {
      if (expire) ++host_.expiring_collections;
    }

   private:
    HostGlobal& host_;
  };

  // Without a control block each call gives the same request, so a test can set its flags
  // beforehand and read them afterwards.
  refptr<ThreadRequest> CreateRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread) override {
    if (ecb) return TestGlobal::CreateRequest(ecb, thread);
    return own_request;
  }

  refptr<FakeThreadRequest> own_request = new FakeThreadRequest();
  std::atomic<int> reloads{0};
  // Atomic because two threads may collect at the same time.
  std::atomic<int> expiring_collections{0};
  bool ignoring_during_reload = false;
  bool reload_fails = false;

 protected:
  GAction* CreateAction() override { return new Action(); }
  GSessionManager* CreateSessionManager() override { return new Sessions(*this); }
};

TEST_F(SharedParts, ActionAndSessionManagerComeFromTheVirtualFactories) {
  {
    // The base class's own factories make nothing, so both getters give null.
    GGlobal plain(false, "t");
    EXPECT_EQ(plain.GetAction(), nullptr);
    EXPECT_EQ(plain.GetSessionManager(), nullptr);
  }
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "reload fails" : "reload works");
    HostGlobal host;
    // Must be set before the first GetSessionManager, since that is where the reload happens.
    host.reload_fails = fails;
    GThread* thread = host.AttachThread();
    thread->GetReq();  // made ignoring disconnects; this one heeds them
    // Switched off so that the reload has something to change: the flag must be on during the
    // reload and off again after it, even if the reload throws.
    host.own_request->SetIgnoreClientDisconnect(false);
    GAction* action = host.GetAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(host.GetAction(), action);

    GSessionManager* sessions = host.GetSessionManager();
    ASSERT_NE(sessions, nullptr) << "a failed reload keeps the manager";
    EXPECT_EQ(host.GetSessionManager(), sessions);
    // Two calls, one reload: a manager whose reload failed is not reloaded on the next call.
    EXPECT_EQ(host.reloads, 1);
    EXPECT_TRUE(host.ignoring_during_reload);
    EXPECT_FALSE(host.own_request->IsIgnoringClientDisconnect()) << "restored";
    // The exception of a failed reload must be fully dealt with inside GetSessionManager, leaving
    // none counted for this thread.
    EXPECT_EQ(thread->GetErrorState().exceptions_in_flight, 0);
  }
}

// An abandoned background thread may still be collecting while its
// successor starts: every pass still counts once toward the rounds.
TEST_F(SharedParts, CollectionsFromTwoThreadsKeepTheRoundsCadence) {
  HostGlobal host;
  host.AttachThread();
  // Makes the manager before the threads start, so that they compete over the pass counter and not
  // over its creation.
  ASSERT_NE(host.GetSessionManager(), nullptr);
  constexpr int kPassesPerThread = 500;
  std::latch start(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int pass = 0; pass < kPassesPerThread; ++pass) host.GC(false);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 2 * 500 = 1000 passes, so 100 of them expire sessions. A pass lost between the threads, or a
  // tenth one counted twice, would change the sum.
  EXPECT_EQ(host.expiring_collections, 2 * kPassesPerThread / 10) << "sessions expire every tenth pass";
}

TEST_F(SharedParts, ContextsAreFoundByNameAndShareWithTheirDataSource) {
  Configure("", "\"Default Context\"=\"Main\"\n");
  // The four sources cover the sharing rules: two that differ only in case and two that are empty.
  database_.Configure("main", "DSN1");
  database_.Configure("orders", "dsn1");
  database_.Configure("reports", "");
  database_.Configure("archive", "");
  GGlobal global(false, "t");
  global.LoadSettings();

  // A null name asks for the default context, which the settings spell "Main" and the database
  // "main".
  refptr<DBLayerContext> main = global.GetDBContext(nullptr, nullptr, false);
  ASSERT_NE(main, nullptr);
  for (const char* name : {"default", "DEFAULT", "MAIN", "main"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(global.GetDBContext(name, nullptr, false), main);
  }
  ASSERT_EQ(database_.made.size(), 1u);
  EXPECT_EQ(database_.made[0]->inits, 1);
  EXPECT_EQ(database_.made[0]->partner, nullptr);
  EXPECT_EQ(database_.made[0]->sanity_backups, 1);
  // One fetch by null and four by name: every fetch checks the context, while the backup is taken
  // once.
  EXPECT_EQ(database_.made[0]->sanity_checks, 5);
  EXPECT_EQ(database_.contexts_key, "SOFTWARE\\Tuvik Software\\Strovane\\t\\Database Contexts");
  EXPECT_EQ(database_.last_env, global.GetDBEnv());

  refptr<DBLayerContext> orders = global.GetDBContext("Orders", nullptr, false);
  EXPECT_EQ(orders->GetName().str(), "orders");
  // The fake lists contexts in the order they were made, so index 1 is "orders".
  EXPECT_EQ(database_.made[1]->partner, main.get()) << "same source in another case";
  refptr<DBLayerContext> reports = global.GetDBContext("reports", nullptr, false);
  EXPECT_EQ(database_.made[2]->partner, nullptr) << "the default has a source";
  global.GetDBContext("archive", nullptr, false);
  EXPECT_EQ(database_.made[3]->partner, reports.get()) << "two without a source share";
  // Another spelling finds the existing context, so the count stays at four.
  EXPECT_EQ(global.GetDBContext("ORDERS", nullptr, false), orders);
  EXPECT_EQ(database_.made.size(), 4u);

  // One the registry does not know: refused, unless asked for without
  // initialisation.
  std::unique_ptr<GFatalExc> raised = CatchRaised([&] { global.GetDBContext("nosuch", "DSN=x", false); });
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetError()->GetCode().str(), "D015");
  EXPECT_EQ(RaisedAttr(*raised, "context"), "nosuch");
  // The connection string is passed on to the database even though the context is then refused.
  EXPECT_EQ(database_.last_connection_string, "DSN=x");
  // With true as the last argument the context is made but not initialised, so an unknown name
  // raises nothing.
  EXPECT_NE(global.GetDBContext("unknown", nullptr, true), nullptr);
  EXPECT_EQ(database_.made.back()->inits, 0);
  EXPECT_FALSE(database_.last_init);
}

TEST_F(SharedParts, WithoutADefaultContextOnlyNamedContextsExist) {
  Configure("");
  database_.Configure("orders", "DSN1");
  GGlobal global(false, "t");
  global.LoadSettings();
  // A missing default gives null rather than an error, and so does a table looked up without
  // naming a context.
  EXPECT_EQ(global.GetDBContext(nullptr, nullptr, false), nullptr);
  EXPECT_EQ(global.GetDBContext("default", nullptr, false), nullptr);
  EXPECT_EQ(global.GetDBTable("ident", nullptr, false), nullptr);
  EXPECT_NE(global.GetDBContext("orders", nullptr, false), nullptr);
}

TEST_F(SharedParts, TablesAndTableListsOfTheContexts) {
  Configure("", "\"Default Context\"=\"main\"\n");
  // Each context knows one table, so a lookup in the wrong context shows.
  database_.Configure("main", "DSN1").tables = {{"ident", {}}};
  database_.Configure("orders", "DSN2").tables = {{"orders", {}}};
  GGlobal global(false, "t");
  global.LoadSettings();
  EXPECT_NE(global.GetDBTable("ident", nullptr, true), nullptr);
  // A null context name means the default one, and "main" has no table "orders". With true the
  // table must exist, so the result is null.
  EXPECT_EQ(global.GetDBTable("orders", nullptr, true), nullptr);
  EXPECT_NE(global.GetDBTable("orders", nullptr, false), nullptr) << "need not exist";
  EXPECT_NE(global.GetDBTable("orders", "orders", true), nullptr);

  global.InitAllTables(true);
  // Both contexts were already made by the lookups above; InitAllTables adds none, and each table
  // list has been read once in all.
  ASSERT_EQ(database_.made.size(), 2u);
  EXPECT_EQ(database_.made[0]->table_list_reads, 1);
  EXPECT_EQ(database_.made[1]->table_list_reads, 1);
}

TEST_F(SharedParts, RequestsOfTheThreadsAreFoundByNumberAndListed) {
  TestGlobal global;
  // Only a value to compare with; there is no session behind it, so nothing may follow the
  // pointer.
  GSession* const session = reinterpret_cast<GSession*>(0x5e55);
  std::latch running(3);
  std::atomic<bool> release{false};
  // Path "/<number>/<connected>/<with session>".
  global.on_main = [&](FakeThreadRequest& request) {
    // "/6/1/1" gives number 6 from index 1, connected from index 3 and the session from index 5.
    const std::string path = request.path.str();
    request.number = path[1] - '0';
    request.connected = path[3] == '1';
    if (path[5] == '1') request.session = session;
    // Counted down only after the fields are set, so the main thread sees them complete. The
    // request then spins and so stays findable.
    running.count_down();
    while (!release) std::this_thread::yield();
    return HSE_STATUS_SUCCESS;
  };
  std::vector<std::thread> hosts;
  for (const char* path : {"/5/1/0", "/6/1/1", "/7/0/0"}) {
    hosts.emplace_back([&, path] {
      // A TestHost serves one request at a time, so each thread has its own.
      TestHost host(path);
      global.ProcessRequest(host.ecb());
    });
  }
  running.wait();

  refptr<ThreadRequest> six = global.FindRequestById(6);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->GetUrlPath().str(), "/6/1/1");
  EXPECT_EQ(global.FindRequestById(99), nullptr);

  refptr<ZenItem> all = global.FindRequests(nullptr);
  std::set<std::string> numbers;
  // Collected in a set because the order in which the threads are listed is not fixed.
  for (int i = 0; i < all->GetListCount(); ++i) numbers.insert(all->GetListItem(i)->FindMember("number")->GetString());
  EXPECT_EQ(numbers, (std::set<std::string>{"5", "6"})) << "the one whose client left is not listed";
  refptr<ZenItem> of_session = global.FindRequests(session);
  ASSERT_EQ(of_session->GetListCount(), 1);
  EXPECT_STREQ(of_session->GetListItem(0)->FindMember("path")->GetString(), "/6/1/1");

  // Must come before the joins, or the handlers would spin for ever.
  release = true;
  for (std::thread& host : hosts) host.join();
}

}  // namespace
