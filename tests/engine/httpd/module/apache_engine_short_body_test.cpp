// A client that announces a longer body than it sends, against the engine
// served by mod_strovane in a real Apache httpd with a short Timeout.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/httpd/module/engine_instance.h"
#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/text_count.h"

namespace {

// The page reads its form from the body; httpd gives up on the rest after
// its Timeout, and the engine answers for the client's fault with one line
// in its error log, the error's own text without a stack.
TEST(ApacheEngineShortBody, ABodyTheClientDidNotSendIsAnswered408) {
  TempDir dir;
  EngineInstance instance(dir);
  ApacheServer::Options options = instance.ServerOptions(4);
  options.timeout_seconds = 2;
  ApacheServer server(dir.path(), options);
  ASSERT_TRUE(server.Start()) << server.problem();

  Connection client(server.port());
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.Send("POST /app/sysinfo/threads HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n\r\nsort="));
  // Its last chunk comes once the engine is done with the request.
  const Answer answer = SplitAnswer(client.ReadUntil("\r\n0\r\n\r\n"));
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 408 Request Timeout") << answer.head;
  EXPECT_NE(answer.body.find("<title>408 Request Timeout</title>"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("Got 5 bytes of POST data when expected 100."), std::string::npos) << answer.body;

  const std::string log = instance.ErrorLog();
  EXPECT_EQ(CountOccurrences(log, "W006 POST data length mismatch\nGot 5 bytes of POST data when expected 100."), 1)
      << log;
  EXPECT_EQ(log.find("stack dump"), std::string::npos) << log;
  EXPECT_EQ(log.find("GFatalExc"), std::string::npos) << log;
}

}  // namespace
