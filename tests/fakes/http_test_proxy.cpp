/*
 * Starts the proxy script with arguments built from the options, and reads back the request log
 * the script is told to write.
 */
#include "tests/fakes/http_test_proxy.h"

#include <filesystem>
#include <fstream>
#include <iterator>

HttpTestProxy::HttpTestProxy(const std::string& dir, const HttpTestProxyOptions& options)
    : log_(dir + "/http-proxy/requests.log") {
  std::filesystem::create_directories(dir + "/http-proxy");
  std::vector<std::string> arguments = {log_};
  if (!options.schemes.empty()) {
    // User and password are passed on only along with schemes; `refuse` works without them.
    arguments.insert(arguments.end(), {"--schemes", options.schemes, "--user", options.user, "--password",
                                       options.password});
  }
  if (options.refuse) arguments.push_back("--refuse");
  process_ = std::make_unique<ScriptServer>(KESTRO_HTTP_PROXY_SCRIPT, arguments, dir + "/http-proxy/proxy.log");
}

std::string HttpTestProxy::Log() const {
  std::ifstream in(log_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
