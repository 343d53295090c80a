// A real HTTP proxy for the tests (tests/fakes/http_test_proxy.py) on
// 127.0.0.1 and a free port, for one test: it forwards requests and tunnels
// CONNECT, and may demand credentials in the schemes it offers, which it
// checks for real (Basic, Digest, NTLM; Negotiate is offered but never
// accepted).
#pragma once

#include <memory>
#include <string>

#include "tests/fakes/script_server.h"

struct HttpTestProxyOptions {
  std::string schemes;  // "NTLM,Basic": offered in this order; empty: no authentication
  std::string user;
  std::string password;
  bool refuse = false;  // every request gets 407, whatever credentials it carries
};

class HttpTestProxy {
 public:
  HttpTestProxy(const std::string& dir, const HttpTestProxyOptions& options);

  bool ok() const { return process_->ok(); }
  const std::string& problem() const { return process_->problem(); }
  int port() const { return process_->port(); }
  // "127.0.0.1:<port>"
  std::string Address() const { return "127.0.0.1:" + std::to_string(port()); }
  // One line per request: "<method> <target> scheme=<scheme of its
  // credentials, or none> user=<accepted user, or -> -> <407|forwarded|tunnel>".
  std::string Log() const;

 private:
  std::string log_;
  std::unique_ptr<ScriptServer> process_;
};
