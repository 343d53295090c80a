// The FTP connection against a real FTP server (pyftpdlib) on 127.0.0.1.
#include "platform/internet/ftp_connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/internet/internet_errors.h"
#include "platform/internet/internet_library.h"
#include "platform/base/internet_response.h"
#include "platform/base/last_error.h"
#include "tests/fakes/ftp_test_server.h"
#include "tests/fakes/scripted_tcp_server.h"
#include "tests/fakes/temp_dir.h"

namespace {

using platform::FtpConnection;
using platform::FtpEndpoint;

// Bytes of every value, and more than one libcurl buffer of them.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // 7 is odd, so i * 7 runs through all 256 byte values, and i / 251 shifts the sequence every 251
  // bytes to keep it from repeating every 256: byte 0 is 0, byte 256 is 1. Bytes 65536 apart
  // differ by 5 or 6, so swapped upload pieces would show.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// One server serves the whole suite (its start costs more than the tests);
// every test stores names of its own.
class FtpConnectionTest : public ::testing::Test {
 protected:
  // gtest calls this once per suite: once for the FtpConnectionTest cases and once more for the
  // mode tests, which inherit it. Suites run one after another, so the static pointers can be set
  // anew each time.
  static void SetUpTestSuite() {
    dir = new TempDir();
    server = new FtpTestServer(dir->path());
  }
  static void TearDownTestSuite() {
    // The server goes first, as it was started on this directory.
    delete server;
    delete dir;
  }
  // A fatal failure here keeps the test body from running, so a server that did not start is
  // reported with its own reason.
  void SetUp() override { ASSERT_TRUE(server->ok()) << server->problem(); }

  // The user name picks what the server allows: the tests rely on "reader" being refused stores,
  // "norename" being refused renames and "full" running out of space, all with the same password.
  FtpEndpoint Endpoint(const std::string& user, bool passive = true) const {
    FtpEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = server->port();
    endpoint.user = user;
    endpoint.password = FtpTestServer::kPassword;
    endpoint.passive = passive;
    return endpoint;
  }

  // Connects `connection` as `user`.
  void Connect(FtpConnection& connection, const std::string& user) {
    ASSERT_TRUE(connection.Connect(Endpoint(user))) << platform::GetLastError();
  }

  // Stores `pieces` as `name`; false at the first step that fails.
  static bool Store(FtpConnection& connection, const std::string& name, const std::vector<std::string>& pieces,
                    bool binary = true) {
    if (!connection.OpenFile(name, binary)) return false;
    for (const std::string& piece : pieces) {
      // Returns without closing the file, so the last error is still that of the failed step.
      if (!connection.Write(piece.data(), piece.size())) return false;
    }
    return connection.CloseFile();
  }

  // Reads the server's directory directly, so the result does not depend on the connection under
  // test.
  std::string Stored(const std::string& name) const { return ReadFile(server->root() + "/" + name); }
  bool Exists(const std::string& name) const { return access((server->root() + "/" + name).c_str(), F_OK) == 0; }

  // The error of the last failure must be the server's refusal, with its reply.
  static void ExpectRefusal(const std::string& reply_start) {
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInternetExtendedError);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(platform::GetLastInternetResponse().rfind(reply_start, 0), 0u) << platform::GetLastInternetResponse();
  }

  // As a fixture member it is built before the test body and outlives the connections declared
  // there.
  platform::InternetLibrary library;
  static TempDir* dir;
  static FtpTestServer* server;
};

TempDir* FtpConnectionTest::dir = nullptr;
FtpTestServer* FtpConnectionTest::server = nullptr;

// The parameter is the endpoint's passive flag. In passive mode the client opens the data
// connection, in active mode the server connects back.
class FtpConnectionModeTest : public FtpConnectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpConnectionModeTest, APieceByPieceUploadArrivesByteForByte) {
  FtpConnection connection;
  ASSERT_TRUE(connection.Connect(Endpoint("kestro", GetParam())));
  // 3 MiB and 17 bytes make 48 full pieces of 65536 and a last one of 17.
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < bytes.size(); at += 65536) pieces.push_back(bytes.substr(at, 65536));
  ASSERT_TRUE(Store(connection, "binary.bin", pieces)) << platform::GetLastError();
  // EXPECT_TRUE instead of EXPECT_EQ keeps megabytes of binary data out of a failure message.
  EXPECT_TRUE(Stored("binary.bin") == bytes);
  // The connection serves the next file as well.
  ASSERT_TRUE(Store(connection, "second.bin", {"2"}));
  EXPECT_EQ(Stored("second.bin"), "2");
}

INSTANTIATE_TEST_SUITE_P(PassiveAndActive, FtpConnectionModeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_F(FtpConnectionTest, AsciiTypeSendsEveryLineEndAsCrLf) {
  FtpConnection connection;
  Connect(connection, "kestro");
  // A bare \n must gain a \r while an existing \r\n stays as it is. The last pair is split between
  // two pieces and must still count as one line end, so the final byte of one write matters to the
  // next.
  ASSERT_TRUE(Store(connection, "text.txt", {"unix\nwindows\r\n", "\nsplit\r", "\nend"}, false));
  EXPECT_EQ(Stored("text.txt"), "unix\r\nwindows\r\n\r\nsplit\r\nend");
  // The next file on the same connection goes in binary type again.
  ASSERT_TRUE(Store(connection, "same.txt", {"unix\nwindows\r\n"}, true));
  EXPECT_EQ(Stored("same.txt"), "unix\nwindows\r\n");
  const std::string log = server->Log();
  // The entry joins the transfer type to the store, which shows that type A did not carry over to
  // the second file.
  EXPECT_NE(log.find("TYPE A STOR " + server->root() + "/text.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("TYPE I STOR " + server->root() + "/same.txt"), std::string::npos) << log;
}

TEST_F(FtpConnectionTest, AnEmptyFileIsStoredWithoutAnyWrite) {
  FtpConnection connection;
  Connect(connection, "kestro");
  ASSERT_TRUE(connection.OpenFile("empty.txt", true));
  ASSERT_TRUE(connection.CloseFile());
  // With no Write to start the transfer, OpenFile and CloseFile alone must create the file; the
  // check for existence tells an empty file from none.
  EXPECT_TRUE(Exists("empty.txt"));
  EXPECT_EQ(Stored("empty.txt"), "");
}

TEST_F(FtpConnectionTest, NamesArriveAsTheyAreWrittenAndDirectoriesCanBeMade) {
  FtpConnection connection;
  Connect(connection, "kestro");
  // In a URL without escaping, "%20" would become a space, "#" would cut off the rest and
  // ";type=a" would ask for an ASCII transfer. The last two bytes before ".txt" are one UTF-8
  // letter.
  const std::string odd = "blank & percent%20;type=a #1 \xc3\xa9.txt";
  ASSERT_TRUE(Store(connection, odd, {"odd"}));
  EXPECT_EQ(Stored(odd), "odd");
  // A name from the server's root (here also the login directory).
  ASSERT_TRUE(Store(connection, "/rooted.txt", {"root"}));
  EXPECT_EQ(Stored("rooted.txt"), "root");

  EXPECT_FALSE(connection.OpenFile("new/dir/file.txt", true)) << "the directories do not exist yet";
  ExpectRefusal("550 ");
  ASSERT_TRUE(connection.MakeDirectories("new/dir"));
  ASSERT_TRUE(connection.MakeDirectories("new/dir")) << "directories that exist are passed over";
  ASSERT_TRUE(Store(connection, "new/dir/file.txt", {"deep"}));
  EXPECT_EQ(Stored("new/dir/file.txt"), "deep");
}

TEST_F(FtpConnectionTest, RenameMovesTheFileAndARefusalCarriesTheServersReply) {
  FtpConnection connection;
  Connect(connection, "kestro");
  ASSERT_TRUE(Store(connection, "upload.tmp", {"renamed"}));
  ASSERT_TRUE(connection.Rename("upload.tmp", "final.txt")) << platform::GetLastError();
  EXPECT_FALSE(Exists("upload.tmp"));
  EXPECT_EQ(Stored("final.txt"), "renamed");

  EXPECT_FALSE(connection.Rename("missing.tmp", "other.txt"));
  ExpectRefusal("550 No such file or directory");

  // A second connection beside the first, for a user who may store but not rename; the refusal
  // must leave the upload under its old name.
  FtpConnection restricted;
  Connect(restricted, "norename");
  ASSERT_TRUE(Store(restricted, "kept.tmp", {"kept"}));
  EXPECT_FALSE(restricted.Rename("kept.tmp", "kept.txt"));
  ExpectRefusal("550 Not enough privileges");
  EXPECT_TRUE(Exists("kept.tmp"));
}

TEST_F(FtpConnectionTest, ALoginRefusedIsTheServersReply) {
  FtpConnection connection;
  FtpEndpoint endpoint = Endpoint("kestro");
  endpoint.password = "wrong";
  EXPECT_FALSE(connection.Connect(endpoint));
  EXPECT_FALSE(connection.IsConnected());
  ExpectRefusal("530 ");
  // There is no session after a refused login, so this fails on the connection's state and not
  // with another server reply.
  EXPECT_FALSE(connection.OpenFile("x.txt", true));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInternetIncorrectHandleState);
}

TEST_F(FtpConnectionTest, AReplyOfSeveralLinesIsKeptWhole) {
  ScriptedTcpServer peer([](ScriptedTcpServer::Peer& client) {
    client.Send("220-Welcome\r\n220 ready\r\n");
    EXPECT_EQ(client.ReadLine(), "USER ann");
    client.Send("331 password\r\n");
    EXPECT_EQ(client.ReadLine(), "PASS pw");
    // In FTP a reply opened by "530-" ends at the line that starts with "530 ", so the indented
    // line between them is part of it.
    client.Send("530-Login refused:\r\n the account is locked\r\n530 Bye\r\n");
    // Keeps the peer from hanging up first, so the failure comes from the reply and not from a
    // lost connection.
    client.WaitForClose();
  });
  FtpConnection connection;
  FtpEndpoint endpoint;
  endpoint.host = "127.0.0.1";
  endpoint.port = peer.port();
  endpoint.user = "ann";
  endpoint.password = "pw";
  EXPECT_FALSE(connection.Connect(endpoint));
  // The error and the reply are read after this call, so closing must change neither.
  connection.Close();
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInternetExtendedError);
  // Line ends come back as a plain \n, and the last one is dropped.
  EXPECT_EQ(platform::GetLastInternetResponse(), "530-Login refused:\n the account is locked\n530 Bye");
}

TEST_F(FtpConnectionTest, NoServerListeningCannotConnect) {
  // A port that was free a moment ago: nothing listens there.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which lets the kernel choose a free one; getsockname then writes it
  // into `address`.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);

  FtpConnection connection;
  FtpEndpoint endpoint = Endpoint("kestro");
  // sin_port is in network byte order and has to be turned back for the endpoint.
  endpoint.port = ntohs(address.sin_port);
  EXPECT_FALSE(connection.Connect(endpoint));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInternetCannotConnect);
}

TEST_F(FtpConnectionTest, AStoreRefusedFailsToOpen) {
  FtpConnection connection;
  Connect(connection, "reader");
  // The refusal must show here and not at the first write, so OpenFile has to learn the server's
  // answer to the store.
  EXPECT_FALSE(connection.OpenFile("refused.txt", true));
  ExpectRefusal("550 Not enough privileges");
  EXPECT_FALSE(Exists("refused.txt"));
  EXPECT_FALSE(connection.Write("x", 1)) << "no file is open";
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInternetIncorrectHandleState);
}

TEST_F(FtpConnectionTest, AServerThatRunsOutOfSpaceFailsTheWriteOrTheClose) {
  FtpConnection connection;
  Connect(connection, "full");
  ASSERT_TRUE(connection.OpenFile("big.bin", true));
  const std::string bytes = Pattern(4 * 1024 * 1024);
  bool written = true;
  // 4 MiB is exactly 64 pieces of 65536, so the fixed length never reads past the end. The loop
  // stops at the first refused write.
  for (size_t at = 0; at < bytes.size() && written; at += 65536) written = connection.Write(bytes.data() + at, 65536);
  // The refusal comes at a write, or at the close when the data fit the buffers.
  EXPECT_FALSE(written && connection.CloseFile());
  const uint32_t error = platform::GetLastError();
  EXPECT_TRUE(error == platform::kErrorInternetExtendedError || error == platform::kErrorInternetConnectionAborted)
      << error;
  // Only this error comes with a server reply to compare; an aborted connection has none to check.
  if (error == platform::kErrorInternetExtendedError) ExpectRefusal("426 ");
}

TEST_F(FtpConnectionTest, NamesWithLineBreaksAreRefusedBeforeAnythingIsSent) {
  FtpConnection connection;
  Connect(connection, "kestro");
  // A line break ends an FTP command, so the first name, sent as it is, would add a DELE command
  // of its own. A lone \n or \r must be refused too.
  for (const char* name : {"evil\r\nDELE x", "evil\nx", "evil\rx"}) {
    EXPECT_FALSE(connection.OpenFile(name, true)) << name;
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
    // A rename takes two commands and the bad name belongs to the second, so it must be checked
    // before the first is sent.
    EXPECT_FALSE(connection.Rename("a", name));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
    EXPECT_FALSE(connection.MakeDirectories(name));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidName);
  }
  // The connection is still good.
  ASSERT_TRUE(Store(connection, "after.txt", {"ok"}));
}

}  // namespace
