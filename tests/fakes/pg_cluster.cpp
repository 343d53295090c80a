/*
 * Supplies the tests with one PostgreSQL port per process, either from a cluster that already runs
 * or from one it starts through a shell script. The first call of PgClusterPort or
 * PgClusterProblem builds the single Cluster, which settles the port and the problem text; later
 * calls only read them.
 */
#include "tests/fakes/pg_cluster.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

std::string Run(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  status = pclose(pipe);
  return output;
}

class Cluster {
 public:
  Cluster() {
    // A shared cluster leaves own_state_ empty, so the destructor does not stop it under the other
    // test programs.
    if (const char* shared = getenv("KESTRO_PG_CLUSTER")) {
      std::ifstream(std::string(shared) + "/port") >> port_;
      if (port_ == 0) problem_ = std::string("no cluster running in ") + shared;
      return;
    }
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-pgstate-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
      problem_ = "cannot create a state directory";
      return;
    }
    own_state_ = pattern;
    int status = 0;
    const std::string output = Run(std::string(KESTRO_PG_CLUSTER_SCRIPT) + " start " + own_state_ + " 2>&1", status);
    // atoi stops at the first non-digit: "5433\n" gives 5433, and text without a leading number
    // gives 0, a failure.
    port_ = status == 0 ? atoi(output.c_str()) : 0;
    if (port_ == 0) problem_ = "pg_cluster.sh start failed: " + output;
  }
  ~Cluster() {
    if (own_state_.empty()) return;
    int status = 0;
    Run(std::string(KESTRO_PG_CLUSTER_SCRIPT) + " stop " + own_state_ + " 2>&1", status);
    std::error_code ignored;
    std::filesystem::remove_all(own_state_, ignored);
  }

  int port_ = 0;
  std::string problem_;
  std::string own_state_;
};

Cluster& TheCluster() {
  static Cluster cluster;
  return cluster;
}

}  // namespace

int PgClusterPort() { return TheCluster().port_; }
const std::string& PgClusterProblem() { return TheCluster().problem_; }

std::string PgConnectionString(int port, const std::string& extra) {
  return "Driver=PostgreSQL;Server=127.0.0.1;Port=" + std::to_string(port) + ";Database=postgres;Uid=postgres;" +
         extra;
}
