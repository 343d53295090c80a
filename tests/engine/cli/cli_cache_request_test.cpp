// The object cache's page through `strovane-cli request`: the whole engine
// of an instance with the engine's object cache installed by the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/http_body_decoding.h"
#include "tests/fakes/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ObjectCacheCliRequest : public ::testing::Test {
 protected:
  // The answer to a request of `path` from `client`, as it would go on the
  // wire. The instance has a name of its own: its engine must not hand over
  // to or from another test's.
  std::string Request(const std::string& path, const std::string& client) {
    const std::string instance = "cache" + std::to_string(getpid());
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance;
    std::filesystem::create_directories(dir_ / "pages");
    const std::string config = "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                               (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + dir_.path() + "\"\n" + key +
                               "\\Database Contexts]\n";
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                                   "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    const platform::ProcessResult result = platform::RunProcess(
        {STROVANE_CLI, "--instance", instance, "request", "--remote-addr", client, path}, 30000, options);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }

  TempDir dir_;
};

TEST_F(ObjectCacheCliRequest, TheSysinfoAclAdmitsTheCachePageSortedAsAsked) {
  const std::string answer = Request("/sysinfo/cache.txt?sort=N", "127.0.0.1");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_TRUE(Has(answer, "<title>Sysinfo: Server Cache</title>")) << answer;
  EXPECT_TRUE(Has(answer, "Hash has ")) << answer;
  EXPECT_TRUE(Has(answer, "<th><a href=\"?sort=n\"><b>Name</b></a></th>")) << "the link reverses the order asked\n"
                                                                                << answer;
  // The page goes out chunked: where chunks end depends on its length.
  const size_t head_end = answer.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << answer;
  EXPECT_TRUE(Has(Dechunk(answer.substr(head_end + 4)), "</table>\n<br>\n<hr>\n</body></html>\n")) << answer;

  const std::string foreign = Request("/sysinfo/cache.txt?sort=N", "10.0.0.5");
  EXPECT_EQ(foreign.rfind("HTTP/1.1 403 Access Denied\r\n", 0), 0u) << foreign;
}

}  // namespace
