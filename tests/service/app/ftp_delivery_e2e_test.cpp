// Delivery by FTP end to end: the real "kestro interactive" program watches a
// directory and sends its files to a real FTP server (pyftpdlib) on
// 127.0.0.1; the response actions run on the status of each delivery.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/ftp_test_server.h"
#include "tests/service/app/kestro_process.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return bytes;
}

class FtpDeliveryEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.problem(); }

  // Starts the program with a section that delivers to `path` on the server
  // as `user`, followed by `more` value lines.
  void Start(const std::string& user, const std::string& path, const std::string& more) {
    kestro.Start("\"url\"=\"" + server.Url(user) + path + "\"\n\"initialdelay\"=dword:00000000\n" + more);
  }
  std::string Stored(const std::string& name) const { return ReadFile(server.root() + "/" + name); }
  void ExpectNoPasswordLogged() const {
    EXPECT_EQ(kestro.Log().find(FtpTestServer::kPassword), std::string::npos) << kestro.Log();
  }

  TempDir dir;
  TempDir server_dir;
  FtpTestServer server{server_dir.path()};
  KestroProcess kestro{dir};
};

class FtpModeEndToEnd : public FtpDeliveryEndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpModeEndToEnd, FilesArriveByteForByteUnderTheirRelativeNames) {
  const std::string passive = GetParam() ? "1" : "0";
  Start("kestro", "in/",
        "\"recursive\"=dword:00000001\n\"transfermode\"=\"binary\"\n\"passiveftp\"=dword:0000000" + passive +
            "\n\"response200\"=\"delete\"\n");
  const std::string top = Bytes(700 * 1024 + 3);
  const std::string deep = Bytes(1000);
  fs::create_directories(dir / "in/sub/deeper");
  dir.Write("in/top.bin", top);
  dir.Write("in/sub/deeper/deep.bin", deep);
  ASSERT_TRUE(kestro.WaitForLog("returned 200", 2)) << kestro.Log();
  ASSERT_TRUE(kestro.WaitForLog("removing file", 2)) << kestro.Log();
  EXPECT_TRUE(Stored("in/top.bin") == top);
  EXPECT_TRUE(Stored("in/sub/deeper/deep.bin") == deep);
  EXPECT_FALSE(fs::exists(dir / "in/top.bin"));
  EXPECT_FALSE(fs::exists(dir / "in/sub/deeper/deep.bin"));
  EXPECT_EQ(kestro.Count("Connecting to ftp://127.0.0.1:" + std::to_string(server.port())), 2u);
  ExpectNoPasswordLogged();
}

INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpModeEndToEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_F(FtpDeliveryEndToEnd, TransferNameUploadsToTheTemporaryNameAndRenames) {
  Start("kestro", "", "\"transfername\"=\"incoming_%H%M%S.part\"\n\"transfermode\"=\"bin\"\n");
  dir.Write("in/report.csv", "a;b\n1;2\n");
  ASSERT_TRUE(kestro.WaitForLog("In drop: sending of 'report.csv' returned 200")) << kestro.Log();
  EXPECT_EQ(Stored("report.csv"), "a;b\n1;2\n");
  const std::string log = server.Log();
  const size_t stored = log.find("STOR " + server.root() + "/incoming_");
  const size_t renamed = log.find("RNTO " + server.root() + "/report.csv");
  ASSERT_NE(stored, std::string::npos) << log;
  ASSERT_NE(renamed, std::string::npos) << log;
  EXPECT_LT(stored, renamed);
  EXPECT_EQ(log.find("STOR " + server.root() + "/report.csv"), std::string::npos) << "never stored under its name";
}

TEST_F(FtpDeliveryEndToEnd, AsciiTurnsLineFeedsIntoCrLfAndBinaryKeepsTheBytes) {
  Start("kestro", "", "\"response200\"=\"delete\"\n");  // "transfermode" unset: ASCII
  dir.Write("in/unix.txt", "one\ntwo\r\nthree\n");
  ASSERT_TRUE(kestro.WaitForLog("returned 200")) << kestro.Log();
  EXPECT_EQ(Stored("unix.txt"), "one\r\ntwo\r\nthree\r\n");

  kestro.Start("\"url\"=\"" + server.Url("kestro") + "bin/\"\n\"initialdelay\"=dword:00000000\n" +
               "\"transfermode\"=\"BINARY\"\n");
  dir.Write("in/kept.txt", "one\ntwo\r\n");
  ASSERT_TRUE(kestro.WaitForLog("sending of 'kept.txt' returned 200")) << kestro.Log();
  EXPECT_EQ(Stored("bin/kept.txt"), "one\ntwo\r\n");
  const std::string log = server.Log();
  EXPECT_NE(log.find("TYPE A STOR " + server.root() + "/unix.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("TYPE I STOR " + server.root() + "/bin/kept.txt"), std::string::npos) << log;
}

struct FailureCase {
  const char* name;
  const char* user;
  const char* more;  // further value lines
  size_t size;       // of the file sent
  int status;
  const char* line;  // the start of the failure's own line
};

class FtpFailureEndToEnd : public FtpDeliveryEndToEnd, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FtpFailureEndToEnd, EachFailureRunsItsChainAndKeepsTheFile) {
  const FailureCase& c = GetParam();
  Start(c.user, "", std::string(c.more) +
                        "\"response200\"=\"delete\"\n\"response997\"=\"retry 600\"\n\"response998\"=\"retry 600\"\n"
                        "\"response999\"=\"retry 600\"\n");
  dir.Write("in/kept.dat", std::string(c.size, 'k'));
  const std::string action = "In drop: response " + std::to_string(c.status) + " triggers action 'retry 600'";
  ASSERT_TRUE(kestro.WaitForLog(action)) << kestro.Log();
  EXPECT_EQ(kestro.Count(c.line), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("returned 200"), 0u);
  EXPECT_EQ(ReadFile(dir / "in/kept.dat"), std::string(c.size, 'k')) << "nothing is deleted on failure";
  ExpectNoPasswordLogged();
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, FtpFailureEndToEnd,
    ::testing::Values(
        FailureCase{"LoginRefused", "nobody", "", 10, 999, "Cannot connect to 127.0.0.1: "},
        FailureCase{"ReadOnlyTarget", "reader", "", 10, 999, "Cannot create request to ftp://reader:***@127.0.0.1:"},
        FailureCase{"FullTarget", "full", "\"transfermode\"=\"binary\"\n", 1024 * 1024, 998,
                    "In drop: sending of 'kept.dat' to ftp://full:***@127.0.0.1:"},
        FailureCase{"RenameRefused", "norename", "\"transfername\"=\"kept.tmp\"\n", 10, 997,
                    "In drop: renaming from 'kept.tmp' to 'kept.dat' failed."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
