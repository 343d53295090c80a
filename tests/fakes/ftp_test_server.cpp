#include "tests/fakes/ftp_test_server.h"

#include <filesystem>

FtpTestServer::FtpTestServer(const std::string& dir, long long quota) : root_(dir + "/root") {
  std::filesystem::create_directories(root_);
  process_ = std::make_unique<ScriptServer>(KESTRO_FTP_SERVER_SCRIPT,
                                            std::vector<std::string>{root_, kPassword, std::to_string(quota)},
                                            dir + "/ftp-server.log");
}

std::string FtpTestServer::Url(const std::string& user) const {
  return "ftp://" + user + ":" + kPassword + "@127.0.0.1:" + std::to_string(port()) + "/";
}

std::string FtpTestServer::Log() const { return process_->Log(); }
