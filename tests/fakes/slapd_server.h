// A throwaway OpenLDAP server (slapd) with the small directory of
// tests/fakes/slapd_directory.ldif, started by tests/fakes/slapd_server.sh
// on 127.0.0.1 at a free port in a private directory, and stopped with the
// object. Everyone may read; kSlapdAdmin (password kSlapdAdminPassword)
// may write.
#pragma once

#include <string>

inline constexpr char kSlapdAdmin[] = "cn=admin,dc=example,dc=org";
inline constexpr char kSlapdAdminPassword[] = "secret";

class SlapdServer {
 public:
  SlapdServer();
  ~SlapdServer();
  SlapdServer(const SlapdServer&) = delete;
  SlapdServer& operator=(const SlapdServer&) = delete;

  // 0 when the server did not start (Problem() says why).
  int port() const { return port_; }
  const std::string& Problem() const { return problem_; }
  // "127.0.0.1:<port>"
  std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::string state_;
  int port_ = 0;
  std::string problem_;
};
