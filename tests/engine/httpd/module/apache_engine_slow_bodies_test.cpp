// Clients that send their request bodies slowly, against the engine served
// by mod_strovane in a real Apache httpd: a request that waits for its body
// takes none of the places ("userlimit") of the requests that run at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/httpd/module/engine_instance.h"
#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/text_count.h"

namespace {

constexpr int kUserLimit = 2;
constexpr int kSlowBodies = kUserLimit + 2;
constexpr char kParsing[] = "Parsing POST data for /public/upload.zml";

void WritePage(const EngineInstance& instance, const std::string& name, const std::string& text) {
  const std::string path = instance.source_dir() + "/public/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// The head and first piece of a multipart upload of 10 MB, the rest of
// which never comes while the test runs.
std::string UploadStart() {
  const std::string part =
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" + std::string(600, 'x');
  return "POST /app/public/upload.zml HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 10000000\r\n\r\n" + part;
}

// How many requests the threads page shows reading the upload's body.
int ReadingBodies(const ApacheServer& server) {
  const ProgramRun run = Curl({server.Url("/app/sysinfo/threads")});
  return static_cast<int>(CountOccurrences(run.out, kParsing));
}

TEST(ApacheEngineSlowBodies, BodiesThatKeepTheirClientsWaitingLeaveRoomForOthers) {
  TempDir dir;
  EngineInstance instance(dir, "\"userlimit\"=dword:0000000" + std::to_string(kUserLimit) + "\n");
  WritePage(instance, "upload.zml", "uploaded");
  WritePage(instance, "hello.zml", "hello");
  ApacheServer::Options options = instance.ServerOptions(kSlowBodies + 4);
  options.timeout_seconds = 600;  // httpd waits for the bodies longer than the test runs
  ApacheServer server(dir.path(), options);
  ASSERT_TRUE(server.Start()) << server.problem();

  std::vector<std::unique_ptr<Connection>> uploads;
  for (int i = 0; i < kSlowBodies; ++i) {
    uploads.push_back(std::make_unique<Connection>(server.port()));
    ASSERT_TRUE(uploads.back()->connected());
    ASSERT_TRUE(uploads.back()->Send(UploadStart()));
  }
  // More uploads than the limit all get as far as reading their bodies.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int reading = 0;
  while ((reading = ReadingBodies(server)) < kSlowBodies && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(reading, kSlowBodies) << Curl({server.Url("/app/sysinfo/threads")}).out;

  // While they wait for their clients, another client's page runs.
  const Answer answer = SplitAnswer(Curl({"-D-", server.Url("/app/public/hello.zml")}).out);
  EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << answer.head << answer.body;
  EXPECT_EQ(answer.body, "hello");
  EXPECT_EQ(instance.ErrorLog().find("503 Server busy"), std::string::npos) << instance.ErrorLog();
  uploads.clear();
}

}  // namespace
