// The FTP delivery of one file against a real FTP server (pyftpdlib) on
// 127.0.0.1: what arrives, the status, and the lines the service logs.
#include "service/delivery/ftp/ftp_delivery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "service/delivery/ftp/ftp_session.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/ftp_test_server.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

// How a test section reaches the server.
struct Options {
  std::string user = "kestro";
  std::string password = FtpTestServer::kPassword;
  std::string path = "";  // of the URL, after its "/"
  std::string transfername = "";
  std::string transfermode = "binary";
};

// One server for the suite; each test sends names of its own.
class FtpDeliveryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory comes first because the server is given its path.
    server_dir = new TempDir();
    server = new FtpTestServer(server_dir->path());
  }
  static void TearDownTestSuite() {
    // The session is closed while the server still runs, and the server goes before the directory
    // it was given.
    close_wininet();
    delete server;
    delete server_dir;
  }
  void SetUp() override {
    // A server that did not start stops the test here with the reason, before a delivery can fail
    // in a less clear way.
    ASSERT_TRUE(server->ok()) << server->problem();
    ClearLoggedMessages();
  }

  // A section "s" that delivers to the test server as `options` say.
  std::unique_ptr<GSectionConfig> Section(const Options& options) {
    url = "ftp://" + options.user + ":" + options.password + "@127.0.0.1:" + std::to_string(server->port()) + "/" +
          options.path;
    auto section = std::make_unique<GSectionConfig>("key", "s");
    section->Read(FakeSectionValues{{"directory", local.path().c_str()},
                                    {"url", url.c_str()},
                                    {"transfername", options.transfername.c_str()},
                                    {"transfermode", options.transfermode.c_str()},
                                    {"passiveftp", 1u}});
    section->CheckTransferSettings();
    return section;
  }

  // Writes `name` below the section's directory and delivers it.
  GDeliveryResult Deliver(const GSectionConfig& section, const std::string& name, const std::string& contents) {
    // For "sub/deep/d.txt" this makes sub/deep before the file is written. For a plain name the
    // parent is the temporary directory itself, which exists and is left as it is.
    std::filesystem::create_directories(std::filesystem::path(local / name).parent_path());
    local.Write(name, contents);
    return DeliverFile(section, name);
  }
  // Delivers a file that is already in place. It is apart from Deliver so that a test can prepare
  // a file too large to pass as a string.
  GDeliveryResult DeliverFile(const GSectionConfig& section, const std::string& name) {
    GFileEntry entry(name.c_str());
    entry.tries = 1;
    platform::ExclusiveFile file;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a result. The delivery therefore still runs after a failed open.
    EXPECT_TRUE(file.Open((local / name).c_str())) << name;
    GFtpDelivery delivery(section);
    return delivery.Deliver(entry, std::move(file));
  }

  // Reads the server's directory on disk, not through FTP, so a fault in the session cannot hide
  // what was really stored.
  static std::string Stored(const std::string& name) { return ReadFile(server->root() + "/" + name); }
  static bool Exists(const std::string& name) { return access((server->root() + "/" + name).c_str(), F_OK) == 0; }
  // The URL as the log shows it, with the password masked. It ends at the "/" after the port, so
  // it is the full URL just for sections whose path is empty.
  std::string ShownUrl(const std::string& user) const {
    return "ftp://" + user + ":***@127.0.0.1:" + std::to_string(server->port()) + "/";
  }
  // Joins the messages into one string, so that one search covers the whole log, including
  // messages that contain line breaks themselves.
  static std::string AllLogged() {
    std::string all;
    for (const std::string& message : LoggedMessages()) all += message + "\n";
    return all;
  }

  static TempDir* server_dir;
  static FtpTestServer* server;
  // New for each test, since gtest builds a fixture object per test, whereas files stored on the
  // server stay there until the suite ends.
  TempDir local;
  std::string url;
};

TempDir* FtpDeliveryTest::server_dir = nullptr;
FtpTestServer* FtpDeliveryTest::server = nullptr;

TEST_F(FtpDeliveryTest, AFileArrivesUnderItsNameWithTheCommonEnding) {
  auto section = Section({});
  // 307205 bytes in a pattern that repeats every 253. As 253 is odd, a lost or repeated block
  // whose size is a power of two shifts the pattern and fails the comparison.
  std::string bytes(300 * 1024 + 5, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 253);
  const GDeliveryResult result = Deliver(*section, "plain.bin", bytes);
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kAnswered);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.status_text, "");
  // A successful upload has no body at all, which differs from an empty one.
  EXPECT_FALSE(result.body.has_value());
  EXPECT_TRUE(Stored("plain.bin") == bytes);
  EXPECT_EQ(CountLogged("Connecting to ftp://127.0.0.1:" + std::to_string(server->port())), 1) << AllLogged();
}

TEST_F(FtpDeliveryTest, RelativeNamesArriveInDirectoriesMadeOnTheServer) {
  auto section = Section({.path = "in/"});
  // The test does not create in/sub/deep on the server, so the delivery has to do it before it can
  // store the file.
  EXPECT_EQ(Deliver(*section, "sub/deep/d.txt", "deep").status, 200) << AllLogged();
  EXPECT_EQ(Stored("in/sub/deep/d.txt"), "deep");
}

TEST_F(FtpDeliveryTest, TransferNameUploadsUnderTheTemporaryNameThenRenames) {
  auto section = Section({.path = "tn/", .transfername = "upload_%Y.tmp"});
  ASSERT_EQ(Deliver(*section, "final.txt", "whole").status, 200) << AllLogged();
  EXPECT_EQ(Stored("tn/final.txt"), "whole");
  const std::string log = server->Log();
  // Searches just the fixed part before "%Y", so the check does not depend on the text that
  // replaces it.
  const size_t stored = log.find("STOR " + server->root() + "/tn/upload_");
  const size_t renamed_to = log.find("RNTO " + server->root() + "/tn/final.txt");
  ASSERT_NE(stored, std::string::npos) << log;
  ASSERT_NE(renamed_to, std::string::npos) << log;
  // A lower offset in the server's log is an earlier command, so the contents were uploaded before
  // the final name appeared.
  EXPECT_LT(stored, renamed_to);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(server->root() + "/tn"), {}), 1)
      << "no temporary file is left";
}

TEST_F(FtpDeliveryTest, AnEmptyFileIsStoredAndReported200) {
  auto section = Section({});
  EXPECT_EQ(Deliver(*section, "empty.txt", "").status, 200) << AllLogged();
  // Checked apart from the contents, because an empty string alone says little about whether the
  // file is there.
  EXPECT_TRUE(Exists("empty.txt"));
  EXPECT_EQ(Stored("empty.txt"), "");
}

TEST_F(FtpDeliveryTest, AsciiModeSendsLineEndsAsCrLf) {
  auto section = Section({.transfermode = "ascii"});
  // The lone line feed after "one" gains a carriage return, while the pair after "two" stays a
  // pair: 9 bytes are sent from and 10 arrive.
  EXPECT_EQ(Deliver(*section, "lines.txt", "one\ntwo\r\n").status, 200);
  EXPECT_EQ(Stored("lines.txt"), "one\r\ntwo\r\n");
}

struct FailureCase {
  const char* title;
  Options options;
  const char* file;
  size_t size;
  // 999 when the login or the store is refused, 998 when sending breaks off, 997 when the upload
  // went through but the rename did not.
  int status;
  std::string line;  // how the logged failure begins, "<url>" for the masked URL
};

TEST_F(FtpDeliveryTest, FailuresBecomeStatusesAfterALineOfTheirOwn) {
  // A doubled backslash before "n" expects a literal backslash and "n", which is how the log
  // writes the line break before the server's reply. A single one expects a real line break.
  const FailureCase cases[] = {
      {"login refused", {.password = "wrong"}, "login.txt", 10, 999,
       "Cannot connect to 127.0.0.1: The server returned extended information (12003)\\n530 "},
      {"store refused", {.user = "reader"}, "refused.txt", 10, 999,
       "Cannot create request to <url>: The server returned extended information (12003)\\n550 Not enough privileges."},
      {"disk full", {.user = "full"}, "big.bin", 1024 * 1024, 998,
       "In s: sending of 'big.bin' to <url> failed.\n\t"},
      {"rename refused", {.user = "norename", .path = "nr/", .transfername = "up.tmp"}, "renamed.txt", 10, 997,
       "In s: renaming from 'nr/up.tmp' to 'nr/renamed.txt' failed.\n\tThe server returned extended information "
       "(12003)\\n550 Not enough privileges."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Emptied for each case, so that a line left by an earlier case cannot satisfy this one.
    ClearLoggedMessages();
    auto section = Section(c.options);
    const GDeliveryResult result = Deliver(*section, c.file, std::string(c.size, 'x'));
    EXPECT_EQ(result.kind, GDeliveryResult::Kind::kSettled);
    EXPECT_EQ(result.status, c.status);
    std::string line = c.line;
    const size_t at = line.find("<url>");
    // The URL can be filled in only now, as the port is known once the server runs. The 5 is the
    // length of the placeholder.
    if (at != std::string::npos) line.replace(at, 5, ShownUrl(c.options.user));
    EXPECT_NE(AllLogged().find(line), std::string::npos) << AllLogged();
    EXPECT_EQ(AllLogged().find(FtpTestServer::kPassword), std::string::npos) << "the password is never logged";
  }
  EXPECT_TRUE(Exists("nr/up.tmp")) << "a file whose rename failed stays under its temporary name";
}

TEST_F(FtpDeliveryTest, AFileOfFourGibibytesIsNotCutToItsSizeModuloFourGibibytes) {
  // A sparse file of 2^32 + 3 bytes: cut to 32 bits it would be 3 bytes,
  // which the quota of "full" takes. Sent whole, it overflows the quota.
  auto section = Section({.user = "full"});
  const std::string name = "huge.bin";
  local.Write(name, "");
  // Enlarging an empty file leaves a hole, so the 4294967299 bytes need hardly any disk space or
  // memory.
  std::filesystem::resize_file(local / name, (1ull << 32) + 3);
  EXPECT_EQ(DeliverFile(*section, name).status, 998) << AllLogged();
  // A size cut to 32 bits would have left exactly 3 bytes, so a larger partial file shows that
  // sending went on past them.
  EXPECT_GT(std::filesystem::file_size(server->root() + "/" + name), 3u);
}

}  // namespace
