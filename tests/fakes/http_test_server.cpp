/*
 * Talks to the server script through files below one directory: answers/ holds what it is to
 * reply, requests/ what it received. A test sets an answer first, sends its request to Url(), then
 * looks the request up by number. Header lookups parse the saved head again at each call.
 */
#include "tests/fakes/http_test_server.h"

#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The header lines of `head` named `name`, as their values.
std::vector<std::string> HeaderValues(const std::string& head, const std::string& name) {
  std::vector<std::string> values;
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);  // the request line
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    // The name must match as a whole, so "Content" does not find "Content-Type"; a line without a
    // colon is skipped.
    if (colon == std::string::npos || strcasecmp(line.substr(0, colon).c_str(), name.c_str()) != 0) continue;
    // Only leading spaces are cut: "X:  a " gives "a ", and "X:" gives an empty string, which
    // still counts in HeaderCount.
    const size_t value = line.find_first_not_of(' ', colon + 1);
    values.push_back(value == std::string::npos ? std::string() : line.substr(value));
  }
  return values;
}

}  // namespace

HttpTestServer::HttpTestServer(const std::string& dir, bool tls) : dir_(dir + "/http-server"), tls_(tls) {
  std::filesystem::create_directories(dir_);
  std::vector<std::string> arguments = {dir_};
  if (tls) arguments.push_back("--tls");
  process_ = std::make_unique<ScriptServer>(KESTRO_HTTP_SERVER_SCRIPT, arguments, dir_ + "/server.log");
}

std::string HttpTestServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + path;
}

void HttpTestServer::Answer(const std::string& name, const std::string& status, const std::string& content_type,
                            const std::string& body, bool reset_on_kept) const {
  const std::string path = dir_ + "/answers/" + name;
  {
    // The inner block ends the stream's life, which flushes and closes the file before it is
    // renamed.
    std::ofstream out(path + ".new", std::ios::binary);
    if (reset_on_kept) out << "RESET-ON-KEPT\n";
    out << status << "\n" << content_type << "\n" << body;
  }
  std::filesystem::rename(path + ".new", path);  // never read half written
}

HttpTestServer::Request HttpTestServer::Received(int number) const {
  const std::string record = dir_ + "/requests/" + std::to_string(number);
  Request request;
  // The .done file marks a record as whole; without it the default Request comes back, its
  // connection 0.
  if (access((record + ".done").c_str(), F_OK) != 0) return request;
  request.head = Contents(record + "/head");
  request.body = Contents(record + "/body");
  request.connection = std::atoi(Contents(record + "/connection").c_str());
  return request;
}

int HttpTestServer::RequestCount() const {
  // Counting stops at the first number without a .done file: with 1, 2 and 4 done the result is 2.
  int count = 0;
  while (access((dir_ + "/requests/" + std::to_string(count + 1) + ".done").c_str(), F_OK) == 0) ++count;
  return count;
}

std::string HttpTestServer::Request::Header(const std::string& name) const {
  const std::vector<std::string> values = HeaderValues(head, name);
  return values.empty() ? std::string() : values.front();
}

int HttpTestServer::Request::HeaderCount(const std::string& name) const {
  return static_cast<int>(HeaderValues(head, name).size());
}
