/*
 * Runs a directory server for one object's lifetime by calling a shell script with start and stop
 * on the same state directory.
 */
#include "tests/fakes/slapd_server.h"

#include <stdlib.h>

#include <filesystem>

#include "tests/fakes/program_run.h"

SlapdServer::SlapdServer() {
  std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-slapd-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    problem_ = "cannot create a state directory";
    return;
  }
  state_ = pattern;
  const ProgramRun started =
      RunProgram({KESTRO_SLAPD_SERVER_SCRIPT, "start", state_ + "/server", KESTRO_SLAPD_DIRECTORY}, true);
  port_ = started.status == 0 ? atoi(started.out.c_str()) : 0;
  if (port_ == 0) problem_ = "slapd_server.sh start failed: " + started.out;
}

SlapdServer::~SlapdServer() {
  // Only a missing state directory skips the stop; after a failed start the script is still called
  // and the directory removed.
  if (state_.empty()) return;
  RunProgram({KESTRO_SLAPD_SERVER_SCRIPT, "stop", state_ + "/server"}, true);
  std::error_code ignored;
  std::filesystem::remove_all(state_, ignored);
}
