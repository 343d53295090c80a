// A real Apache httpd (Debian's apache2) for the tests of mod_strovane: a
// configuration written into a test's directory (Listen on 127.0.0.1 and a
// free port, PidFile, DefaultRuntimeDir and ErrorLog there, mpm_event with
// one child process, authz_core, the module under test, "StrovaneInstance"
// and <Location /app> handed to it; as root, User and Group www-data, which
// then own the directory and all in it), checked with "apache2 -t -f", started with
// "-DFOREGROUND", ready once its PidFile appears, and stopped by its pid
// (SIGTERM, then waited for).
//
//   ApacheServer server(dir.path(), {.module = KESTRO_ECHO_MODULE});
//   ASSERT_TRUE(server.Start()) << server.problem();
//   ... curl server.Url("/app/vars") ...
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ApacheServer {
 public:
  struct Options {
    std::string module;         // the mod_strovane build to load
    std::string instance = "t";  // "" leaves StrovaneInstance out
    int threads = 16;           // ThreadsPerChild
    int timeout_seconds = 30;   // Timeout
    std::string more_config;    // appended to the configuration
    std::vector<std::string> environment;  // "NAME=value" added for the server
  };

  ApacheServer(std::string dir, Options options);
  ~ApacheServer();
  ApacheServer(const ApacheServer&) = delete;
  ApacheServer& operator=(const ApacheServer&) = delete;

  // Writes and checks the configuration; false with problem() when
  // "apache2 -t" refuses it.
  bool Check();
  // Check, then starts the server and waits until it listens; false with
  // problem() when it did not.
  bool Start();
  // Stops the server; true when it ended by itself on SIGTERM.
  bool Stop();

  const std::string& problem() const { return problem_; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  const std::string& config_path() const { return config_path_; }
  // The server's error log so far.
  std::string ErrorLog() const;

 private:
  void WriteConfig();
  // What the server's environment adds to the test's.
  std::vector<std::string> ServerEnvironment() const;
  bool WaitUntilListening();

  std::string dir_;
  Options options_;
  int port_;
  std::string config_path_;
  pid_t pid_ = -1;
  std::string problem_;
};
