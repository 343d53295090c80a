// mod_strovane's configuration and the life of what it serves, each in a
// real Apache httpd of its own.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"

namespace {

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
  options.environment.push_back("STROVANE_TEST_EVENTS=" + dir / "events");
  ApacheServer server(dir.path(), options);
  ASSERT_TRUE(server.Start()) << server.problem();
  EXPECT_NE(Curl({server.Url("/app/vars")}).out.find("URL=/app\n"), std::string::npos);
  EXPECT_TRUE(server.Stop());
  EXPECT_EQ(ReadFile(dir / "events"), "made hosted t\nstarted t\nstopped t\n");
}

TEST(ApacheModuleLifecycle, AnInstanceThatDoesNotStartIsLoggedAndStillAsked) {
  TempDir dir;
  ApacheServer server(dir.path(), Serving(KESTRO_ECHO_MODULE, "broken"));
  ASSERT_TRUE(server.Start()) << server.problem();
  EXPECT_NE(Curl({server.Url("/app/vars")}).out.find("URL=/app\n"), std::string::npos);
  EXPECT_NE(server.ErrorLog().find("Strovane instance broken did not start: instance broken refuses to start"),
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
    EXPECT_FALSE(server.Check());
    EXPECT_NE(server.problem().find(c.complaint), std::string::npos) << server.problem();
  }

  TempDir dir;
  ApacheServer::Options options = Serving(KESTRO_ECHO_MODULE);
  options.more_config = "ServerLimit 2\nMaxRequestWorkers 8\n";
  ApacheServer server(dir.path(), options);
  EXPECT_FALSE(server.Start());
  EXPECT_NE(server.problem().find("one engine instance needs exactly one"), std::string::npos) << server.problem();
}

// The engine's application object cannot start yet: until it can, the
// module built for it refuses its requests and says why.
TEST(ApacheModuleLifecycle, TheEnginesModuleRefusesRequestsUntilItServesTheEngine) {
  TempDir dir;
  ApacheServer server(dir.path(), Serving(KESTRO_ENGINE_MODULE));
  ASSERT_TRUE(server.Start()) << server.problem();
  EXPECT_EQ(SplitAnswer(Curl({"-D-", server.Url("/app/sysinfo/threads")}).out).StatusLine(),
            "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(server.ErrorLog().find("this build of the module serves no engine"), std::string::npos);
}

}  // namespace
