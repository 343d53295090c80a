// A real HTTP or HTTPS server for the tests (tests/fakes/http_test_server.py)
// on 127.0.0.1 and a free port, for one test. Over TLS it serves a
// self-signed certificate for "localhost" and 127.0.0.1, made at start.
//
//   HttpTestServer server(dir.path(), /*tls=*/false);
//   ASSERT_TRUE(server.ok()) << server.problem();
//   server.Answer("in", "201 Created", "text/plain", "stored");
//   ... POST to server.Url("/in/a.csv") ...
//   server.Received(1).body
//
// Each request is recorded whole before its answer is sent, so a client that
// has its answer finds the request here.
#pragma once

#include <memory>
#include <string>

#include "tests/fakes/script_server.h"

class HttpTestServer {
 public:
  HttpTestServer(const std::string& dir, bool tls);

  bool ok() const { return process_->ok(); }
  const std::string& problem() const { return process_->problem(); }
  int port() const { return process_->port(); }
  // "http://127.0.0.1:<port>" or "https://...", followed by `path`.
  std::string Url(const std::string& path) const;

  // What requests whose path begins with "/<name>/" are answered: the status
  // and its text ("404 Not Found"), the content type (none when empty), the
  // body. With `reset_on_kept` a request that comes over a connection that
  // already served one is answered by a reset connection instead.
  void Answer(const std::string& name, const std::string& status, const std::string& content_type,
              const std::string& body, bool reset_on_kept = false) const;

  struct Request {
    std::string head;  // the request line and the header lines, CR LF ended
    std::string body;
    int connection = 0;  // which TCP connection it came on, from 1
    // The value of the header `name` (compared without regard to case), or
    // "" when it is missing.
    std::string Header(const std::string& name) const;
    // How many times the header `name` appears.
    int HeaderCount(const std::string& name) const;
  };
  // The `number`th request received, counting from 1 (empty when there is
  // no such request yet).
  Request Received(int number) const;
  // How many requests were recorded whole.
  int RequestCount() const;

 private:
  std::string dir_;
  bool tls_;
  std::unique_ptr<ScriptServer> process_;
};
