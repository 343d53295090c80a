// strovane-cli --instance NAME request [-X METHOD] [-H 'Name: value']
//   [--remote-addr A] [--http 1.0|1.1] [--body FILE] PATH
// starts the engine of an instance (beside a live engine of it, which it
// leaves alone), runs one request through it in this
// process as a web server would hand it over, and prints the answer as it
// would go on the wire: the status line, the headers and the body. Exit
// status 0 whatever the answer's status; 1 when the engine did not start or
// the body file cannot be read.
#include <fstream>
#include <sstream>
#include <string>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_engine.h"
#include "engine/cli/cli_host.h"

namespace {

// The options and the path; false for anything else.
bool ParseRequestArgs(std::vector<std::string> args, std::string& instance, CliHttpRequest& request,
                      std::string& body_file) {
  if (args.size() >= 2 && args[0] == "--instance") {
    instance = args[1];
    args.erase(args.begin(), args.begin() + 2);
    if (instance.empty()) return false;
  }
  bool have_path = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "-X" && has_value) {
      request.method = args[++i];
    } else if (arg == "-H" && has_value) {
      request.headers.push_back(args[++i]);
    } else if (arg == "--remote-addr" && has_value) {
      request.remote_address = args[++i];
    } else if (arg == "--http" && has_value && (args[i + 1] == "1.0" || args[i + 1] == "1.1")) {
      request.http_version = args[++i];
    } else if (arg == "--body" && has_value) {
      body_file = args[++i];
    } else if (!have_path && !arg.empty() && arg[0] != '-') {
      request.path = arg;
      have_path = true;
    } else {
      return false;
    }
  }
  if (request.method.empty()) return false;
  for (const std::string& header : request.headers) {
    if (header.find(':') == std::string::npos || header.find_first_of("\r\n") != std::string::npos) return false;
  }
  return have_path;
}

bool ReadBody(const std::string& file, std::string& body, FILE* err) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in) {
    fprintf(err, "strovane-cli: cannot read the body file '%s'\n", file.c_str());
    return false;
  }
  body = bytes.str();
  return true;
}

}  // namespace

int RequestCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("request");
  std::string instance;
  CliHttpRequest request;
  std::string body_file;
  if (!ParseRequestArgs(args, instance, request, body_file)) return CliUsage(self, err);
  if (instance.empty()) return NoInstanceNamed(self, err);
  if (!body_file.empty() && !ReadBody(body_file, request.body, err)) return kCliFailed;
  CliEngine engine(instance, CliEngine::Role::kBeside);
  if (!engine.Start(err)) return kCliFailed;
  CliHost host(request);
  engine.Global().ProcessRequest(host.ecb());
  const std::string answer = host.Answer();
  fwrite(answer.data(), 1, answer.size(), out);
  fflush(out);
  return kCliDone;
}
