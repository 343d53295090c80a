/*
 * Builds a private ODBC set-up in a temporary directory and points the process's environment at
 * it. One function-local static owns the directory, so the first use through either
 * UseTestOdbcDrivers or AddTestDataSource creates it, and the normal end of the process removes
 * it.
 */
#include "tests/fakes/odbc_test_drivers.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

// The configuration directory, removed when the process ends.
class DriverConfiguration {
 public:
  DriverConfiguration() {
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-odbc-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place. On failure dir_ stays empty, the
    // environment is left alone and the destructor removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    WriteOdbcConfiguration(dir_, "");
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
  }
  const std::string& Dir() const { return dir_; }
  ~DriverConfiguration() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::string dir_;
};

DriverConfiguration& Configuration() {
  static DriverConfiguration configuration;
  return configuration;
}

}  // namespace

void UseTestOdbcDrivers() { Configuration(); }

void WriteOdbcConfiguration(const std::string& dir, const std::string& data_sources) {
  std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=" KESTRO_ODBC_DRIVER_DIR "/libsqlite3odbc.so\n"
                                       << "[PostgreSQL]\nDriver=" KESTRO_ODBC_DRIVER_DIR "/psqlodbcw.so\n";
  std::ofstream(dir + "/odbc.ini") << data_sources;
}

void AddTestDataSource(const std::string& name, const std::string& attributes) {
  // Appending keeps the data sources added earlier. The attributes must end with a line break, or
  // the next section header would join their last line.
  std::ofstream(Configuration().Dir() + "/odbc.ini", std::ios::app) << "[" << name << "]\n" << attributes;
}

std::string SqliteConnectionString(const std::string& database_path) {
  // A short busy timeout: a locked database fails fast instead of waiting 100 s.
  return "Driver=SQLite3;Database=" + database_path + ";Timeout=2000";
}
