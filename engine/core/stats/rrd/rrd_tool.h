// RrdTool: where the statistics database lives and what keeps it.
//
// The database "stats.rrd" and the graph images lie in the log directory;
// the program is rrdtool (the "rrdtool" setting), started with an argument
// vector and a time limit per command. Without a program or a log directory
// there is no database and there are no graphs.
#pragma once

#include "engine/core/global/app_settings.h"
#include "engine/foundation/text/gstr.h"

struct RrdTool {
  GStr program;        // the rrdtool program's path
  GStr log_directory;
  // Time limits of the commands, in seconds.
  int create_seconds = 60;
  int update_seconds = 10;
  int graph_seconds = 60;

  bool IsSet() const { return !program.IsEmpty() && !log_directory.IsEmpty(); }
  // The log directory's "stats.rrd".
  GStr DatabasePath() const;
  // The log directory as graph definitions name it: every ':' (the field
  // separator of "DEF:") preceded by a backslash.
  GStr EscapedDirectory() const;
};

// The tool the instance's settings name: their "rrdtool" program and log
// directory, with the standard time limits.
RrdTool RrdToolOf(const AppSettings& settings);

// True when `path` (engine text) names an existing file.
bool RrdFileExists(const GStr& path);
