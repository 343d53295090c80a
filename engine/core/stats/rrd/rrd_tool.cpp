/*
 * Derives the database path and the escaped directory from the settings, and tests for files on
 * disk.
 */
#include "engine/core/stats/rrd/rrd_tool.h"

#include <sys/stat.h>

#include "engine/foundation/text/path_join.h"
#include "platform/text/codepage.h"

GStr RrdTool::DatabasePath() const { return JoinPath(log_directory, "stats.rrd"); }

GStr RrdTool::EscapedDirectory() const {
  GStr escaped = log_directory;
  // "C:/logs" becomes "C\:/logs".
  escaped.Replace(":", "\\:");
  return escaped;
}

RrdTool RrdToolOf(const AppSettings& settings) {
  RrdTool tool;
  tool.program = settings.rrdtool;
  tool.log_directory = settings.log_directory;
  return tool;
}

// Also false when stat fails for another reason, or when the path is a directory.
bool RrdFileExists(const GStr& path) {
  struct stat status;
  return stat(platform::Cp1252ToUtf8(path.view()).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
