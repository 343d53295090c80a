// mod_strovane's configuration and the life of what it serves, each in a
// real Apache httpd of its own.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/httpd/module/engine_instance.h"
#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/text_count.h"

namespace {

// Each test fills in the options for an httpd of its own, starts or only checks it in a fresh
// temporary directory, and judges it by curl's answers, the log files and what start and stop
// report. On the echo module the instance name picks the behaviour: "t" starts normally, "broken"
// and "unmakeable" fail in two different ways. On the engine module an EngineInstance supplies the
// environment too. The options are complete before the ApacheServer is made from them, and
// whatever is written at shutdown is read only after Stop.
ApacheServer::Options Serving(const char* module, const std::string& instance = "t") {
  ApacheServer::Options options;
  options.module = module;
  options.instance = instance;
  options.threads = 4;
  return options;
}

TEST(ApacheModuleLifecycle, TheChildStartsTheInstanceAndStopsItAtItsExit) {
  TempDir dir;
  ApacheServer::Options options = Serving(KESTRO_ECHO_MODULE);
  // The slash binds tighter than the plus, so the path of the events file is built first and the
  // whole becomes one NAME=value string.
  options.environment.push_back("STROVANE_TEST_EVENTS=" + dir / "events");
  ApacheServer server(dir.path(), options);
  ASSERT_TRUE(server.Start()) << server.problem();
  EXPECT_NE(Curl({server.Url("/app/vars")}).out.find("URL=/app\n"), std::string::npos);
  EXPECT_TRUE(server.Stop());
  // The whole file is compared, so a second start, a missing stop or another order fails as well.
  // The last line can only be relied on because Stop has returned by now.
  EXPECT_EQ(ReadFile(dir / "events"), "made hosted t\nstarted t\nstopped t\n");
}

TEST(ApacheModuleLifecycle, AnInstanceThatDoesNotStartIsLoggedAndStillAsked) {
  TempDir dir;
  ApacheServer server(dir.path(), Serving(KESTRO_ECHO_MODULE, "broken"));
  ASSERT_TRUE(server.Start()) << server.problem();
  // A failed start leaves an instance that still takes requests, so the extension's own output
  // comes back here and not the 503 of an instance that could not be made.
  EXPECT_NE(Curl({server.Url("/app/vars")}).out.find("URL=/app\n"), std::string::npos);
  EXPECT_NE(server.ErrorLog().find("Strovane instance broken did not start: instance broken refuses to start"),
            std::string::npos)
      << server.ErrorLog();
}

TEST(ApacheModuleLifecycle, AnInstanceThatCannotBeMadeIsLoggedAndRequestsAreRefused) {
  TempDir dir;
  ApacheServer server(dir.path(), Serving(KESTRO_ECHO_MODULE, "unmakeable"));
  ASSERT_TRUE(server.Start()) << server.problem();
  // With no instance to hand the request to, the client gets a 503, while httpd itself has started
  // and goes on answering.
  EXPECT_EQ(SplitAnswer(Curl({"-D-", server.Url("/app/vars")}).out).StatusLine(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(server.ErrorLog().find("Strovane instance unmakeable did not start: instance unmakeable cannot be made"),
            std::string::npos)
      << server.ErrorLog();
}

TEST(ApacheModuleLifecycle, RefusesAConfigurationWithoutOneInstanceAndOneChild) {
  struct Case {
    const char* name;
    std::string instance;
    std::string more_config;
    std::string complaint;
  };
  // Each complaint is a piece of the message that belongs to its own case, so a refusal for some
  // other reason does not pass. The last case sets "t" for the server and "other" for a virtual
  // host, which would be two instances in one httpd.
  const Case cases[] = {
      {"no instance", "", "", "StrovaneInstance is missing"},
      {"a name with a backslash", "a\\b", "", "an instance name holds no control characters"},
      {"a virtual host naming another", "t", "<VirtualHost *:*>\n  StrovaneInstance other\n</VirtualHost>\n",
       "StrovaneInstance other of the virtual host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ApacheServer::Options options = Serving(KESTRO_ECHO_MODULE, c.instance);
    options.more_config = c.more_config;
    ApacheServer server(dir.path(), options);
    // Check is enough for these three, as the complaint comes without serving anything; the
    // process limits further down are tried with Start.
    EXPECT_FALSE(server.Check());
    EXPECT_NE(server.problem().find(c.complaint), std::string::npos) << server.problem();
  }

  TempDir dir;
  ApacheServer::Options options = Serving(KESTRO_ECHO_MODULE);
  // Serving sets 4 threads, so 8 workers would take 8 / 4 = 2 child processes, and ServerLimit 2
  // lets httpd have them.
  options.more_config = "ServerLimit 2\nMaxRequestWorkers 8\n";
  ApacheServer server(dir.path(), options);
  EXPECT_FALSE(server.Start());
  EXPECT_NE(server.problem().find("one engine instance needs exactly one"), std::string::npos) << server.problem();
}

TEST(ApacheModuleLifecycle, TheChildStartsTheEngineAndShutsItDownAtItsExit) {
  TempDir dir;
  EngineInstance instance(dir);
  ApacheServer::Options options = Serving(KESTRO_ENGINE_MODULE, instance.name());
  // The name and the environment belong together: with this environment but another name the
  // engine does not find its registry key, as the next test shows.
  options.environment = instance.environment();
  ApacheServer server(dir.path(), options);
  ASSERT_TRUE(server.Start()) << server.problem();
  const Answer answer = SplitAnswer(Curl({"-D-", server.Url("/app/public/missing.zml")}).out);
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 404 Not Found");
  EXPECT_NE(answer.body.find("The requested URL <b>/public/missing.zml</b> was not found"), std::string::npos)
      << answer.body;
  EXPECT_TRUE(server.Stop());
  // This is the engine's own log, read after Stop because the unloading entry is written while the
  // child exits. The httpd log is looked at separately below, for a start failure.
  const std::string log = instance.ErrorLog();
  EXPECT_NE(log.find("started " + instance.name() + " version "), std::string::npos) << log;
  EXPECT_NE(log.find("unloading " + instance.name() + ", pid "), std::string::npos) << log;
  EXPECT_EQ(server.ErrorLog().find("did not start"), std::string::npos) << server.ErrorLog();
}

// The start failure reaches httpd's error log one line per entry, its texts
// expanded; clients of the access list see it on the engine's error page.
TEST(ApacheModuleLifecycle, AnEngineThatDoesNotStartSaysWhyInTheLogAndOnItsPage) {
  TempDir dir;
  EngineInstance settings(dir);
  ApacheServer::Options options = Serving(KESTRO_ENGINE_MODULE, "missing");
  // The environment is that of a proper instance, but the name "missing" has no key in it, so the
  // start fails at that key and not for want of any settings.
  options.environment = settings.environment();
  ApacheServer server(dir.path(), options);
  ASSERT_TRUE(server.Start()) << server.problem();
  const Answer answer = SplitAnswer(Curl({"-D-", server.Url("/app/missing.zml")}).out);
  // This 500 page is the engine's own, so requests still reach an engine that has failed to start.
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 500 Application Error");
  EXPECT_NE(answer.body.find("<h1>Initialization Error!</h1>"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("Error C001: Invalid registry key"), std::string::npos) << answer.body;
  EXPECT_TRUE(server.Stop());

  // The reason, once, without the stack (that is for the engine's own log).
  const std::string log = server.ErrorLog();
  // A leading "] " is the end of httpd's prefix and a closing line break the end of the entry,
  // which pins each text to a line of its own. The registry message is matched by its two ends,
  // leaving out the part of the key path between them.
  for (const char* entry : {"] Strovane instance missing did not start: Error C001: Invalid registry key\n",
                            "]   Cannot open the registry key 'HKEY_LOCAL_MACHINE",
                            "missing': The system cannot find the file specified.\n",
                            "]   Running as user: "}) {
    EXPECT_NE(log.find(entry), std::string::npos) << entry << " in\n" << log;
  }
  EXPECT_EQ(CountOccurrences(log, "Error C001"), 1) << log;
  EXPECT_EQ(log.find("stack dump"), std::string::npos) << log;
  EXPECT_EQ(log.find("${"), std::string::npos) << "placeholders are expanded:\n" << log;
  // The search text is a backslash followed by the letter n, which is how httpd would write a line
  // break inside a single entry.
  EXPECT_EQ(log.find("\\nError C001"), std::string::npos) << "no escaped line breaks:\n" << log;
}

}  // namespace
