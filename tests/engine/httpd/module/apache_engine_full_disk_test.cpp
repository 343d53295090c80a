// The engine served by mod_strovane in a real Apache httpd, its log
// directory on a small file system that fills up: errors must still reach
// the operator, and the loss must be told.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/engine/httpd/module/engine_instance.h"
#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/small_file_system.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr size_t kPage = 4096;

// A client's short body of 5 of `announced` bytes: an error the engine logs,
// answered after httpd's Timeout.
void SendShortBody(int port, int announced) {
  Connection client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.Send("POST /app/sysinfo/threads HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                          std::to_string(announced) +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nsort="));
  // Its last chunk comes once the engine is done with the request.
  ASSERT_NE(client.ReadUntil("\r\n0\r\n\r\n").find("HTTP/1.1 408 "), std::string::npos);
}

// Pads each log file to a whole page, so that the next line needs a page of
// its own: a full file system refuses it.
void PadLogsToWholePages(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    const int fd = open(entry.path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0) << entry.path();
    struct stat status;
    ASSERT_EQ(fstat(fd, &status), 0);
    const size_t rest = (kPage - static_cast<size_t>(status.st_size) % kPage) % kPage;
    if (rest > 0) {
      const std::string padding = std::string(rest - 1, '.') + "\n";
      EXPECT_EQ(write(fd, padding.data(), padding.size()), static_cast<ssize_t>(padding.size()));
    }
    close(fd);
  }
}

TEST(ApacheEngineFullDisk, ErrorsReachHttpdsLogAndTheLossIsCountedAndTold) {
  TempDir dir;
  const std::string logs = dir / "logs";
  std::filesystem::create_directory(logs);
  SmallFileSystem disk(logs, 64 * kPage);
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
  EngineInstance instance(dir, "", logs);
  ApacheServer::Options options = instance.ServerOptions(4);
  options.timeout_seconds = 2;
  ApacheServer server(dir.path(), options);
  ASSERT_TRUE(server.Start()) << server.problem();
  // Once the engine answers, it has started and written its start line.
  ASSERT_EQ(SplitAnswer(Curl({"-D-", server.Url("/app/sysinfo")}).out).StatusLine(), "HTTP/1.1 200 OK");
  ASSERT_NE(instance.ErrorLog().find("started "), std::string::npos) << instance.ErrorLog();

  PadLogsToWholePages(logs);
  disk.Fill();
  SendShortBody(server.port(), 100);
  EXPECT_NE(server.ErrorLog().find("Got 5 bytes of POST data when expected 100."), std::string::npos)
      << server.ErrorLog();
  EXPECT_NE(server.ErrorLog().find("Unable to write logfile '" + logs + "/error_"), std::string::npos)
      << server.ErrorLog();
  EXPECT_EQ(instance.ErrorLog().find("Got 5 bytes"), std::string::npos) << "the disk took it after all";
  const std::string overview = SplitAnswer(Curl({"-D-", server.Url("/app/sysinfo")}).out).body;
  EXPECT_NE(overview.find("error-log lines could not be written since"), std::string::npos) << overview;

  // Another error than the first: a repeat within 5 s is not logged again.
  disk.Free();
  SendShortBody(server.port(), 101);
  const std::string log = instance.ErrorLog();
  const size_t told = log.find("error-log line(s) could not be written to this file since");
  const size_t error = log.find("Got 5 bytes of POST data when expected 101.");
  EXPECT_NE(told, std::string::npos) << log;
  EXPECT_NE(error, std::string::npos) << log;
  EXPECT_LT(told, error) << log;
}

}  // namespace
