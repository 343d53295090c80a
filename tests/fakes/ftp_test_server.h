// A real FTP server for the tests (pyftpdlib, tests/fakes/ftp_test_server.py)
// on 127.0.0.1 and a free port, started for one test and stopped (SIGTERM,
// then waited for) at its end.
//
//   FtpTestServer server(dir.path());      // serves dir/root, logs to dir/ftp-server.log
//   ASSERT_TRUE(server.ok()) << server.problem();
//   "ftp://kestro:secret@127.0.0.1:" + std::to_string(server.port()) + "/"
//
// Accounts (all with the password kPassword and the root as home): "kestro"
// may do anything, "reader" may not store, "norename" may not rename, "full"
// fails every upload past `quota` bytes as a full disk does. The server
// stores the bytes that came over the wire in either transfer type.
#pragma once

#include <memory>
#include <string>

#include "tests/fakes/script_server.h"

class FtpTestServer {
 public:
  static constexpr const char* kPassword = "secret";

  explicit FtpTestServer(const std::string& dir, long long quota = 65536);
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  bool ok() const { return process_->ok(); }
  const std::string& problem() const { return process_->problem(); }
  int port() const { return process_->port(); }
  // The directory served.
  const std::string& root() const { return root_; }
  // "ftp://<user>:secret@127.0.0.1:<port>/"
  std::string Url(const std::string& user) const;
  // What the server logged so far (one line per command done: "STOR <path>
  // completed=1 bytes=<n> ...", "RNFR <path>", "RNTO <path>"; and "TYPE A
  // STOR <path>" or "TYPE I STOR <path>" when a STOR begins).
  std::string Log() const;

 private:
  std::string root_;
  std::unique_ptr<ScriptServer> process_;
};
