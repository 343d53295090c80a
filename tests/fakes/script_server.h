// A test server written in Python (tests/fakes/*.py), run by /usr/bin/python3
// for one test: it listens on 127.0.0.1, announces its port with a first line
// "port <n>" on standard output, and is stopped (SIGTERM, then waited for)
// when the object goes. Its standard error goes to a log file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ScriptServer {
 public:
  // Runs `script` with `arguments`, its standard error into `log_path`, and
  // waits for its port.
  ScriptServer(const std::string& script, const std::vector<std::string>& arguments, std::string log_path);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  bool ok() const { return port_ > 0; }
  // Why it did not start, with what it logged.
  const std::string& problem() const { return problem_; }
  int port() const { return port_; }
  // What the server wrote to its standard error so far.
  std::string Log() const;

 private:
  std::string log_path_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string problem_;
};
