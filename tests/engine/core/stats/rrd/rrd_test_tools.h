// What the statistics database's tests ask of the real rrdtool: where it is,
// what "info" and "fetch" say about a database, and a stand-in that never
// finishes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/temp_dir.h"

// The rrdtool program on the search path ("" when there is none).
inline std::string RrdToolPath() {
  std::istringstream path(getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(path, directory, ':')) {
    const std::string candidate = directory + "/rrdtool";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// What the program printed; a failure fails the test.
inline std::string RunRrdTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {RrdToolPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const platform::ProcessResult result = platform::RunProcess(argv, 30000);
  EXPECT_TRUE(result.Succeeded()) << result.output;
  return result.output;
}

// "rrdtool info": every "key = value" line.
inline std::map<std::string, std::string> RrdInfo(const std::string& database) {
  std::map<std::string, std::string> info;
  std::istringstream lines(RunRrdTool({"info", database}));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find(" = ");
    if (equals != std::string::npos) info[line.substr(0, equals)] = line.substr(equals + 3);
  }
  return info;
}

// "rrdtool fetch" of the minute averages from `start` to `end`: the row of
// each minute (by its end) with the eight values, NaN where rrdtool has none.
inline std::map<int64_t, std::vector<double>> RrdMinutes(const std::string& database, int64_t start, int64_t end) {
  std::map<int64_t, std::vector<double>> rows;
  std::istringstream lines(RunRrdTool({"fetch", database, "AVERAGE", "-r", "60", "-s", std::to_string(start), "-e",
                                       std::to_string(end)}));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.find_first_not_of(" 0123456789") != colon) continue;
    std::istringstream values(line.substr(colon + 1));
    std::vector<double>& row = rows[std::stoll(line.substr(0, colon))];
    std::string value;
    while (values >> value) row.push_back(std::strtod(value.c_str(), nullptr));
  }
  return rows;
}

// An executable "rrdtool" in `dir` that outlives any time limit, as one
// process (so that killing it leaves nothing behind).
inline std::string SleepingRrdTool(const TempDir& dir) {
  const std::string path = dir.Write("rrdtool", "#!/bin/sh\nexec sleep 30\n");
  chmod(path.c_str(), 0755);
  return path;
}
