/*
 * Has rrdtool write one image file and loads that file into memory. DrawRrdGraph checks the
 * settings and the database before it waits for the lock, then holds the lock over both the run
 * and ReadPng. Failures come back as text in the result, without bytes.
 */
#include "engine/core/stats/rrd/rrd_graph.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "engine/core/stats/rrd/rrd_graph_arguments.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/exec_with_timeout.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"

namespace {

std::mutex& GraphLock() {
  static std::mutex lock;
  return lock;
}

// The whole file, or the system's text of why it cannot be read.
RrdPng ReadPng(const GStr& path) {
  RrdPng png;
  FILE* file = fopen(platform::Cp1252ToUtf8(path.view()).c_str(), "rb");
  if (file == nullptr) {
    png.error = GetErrorText(platform::Win32ErrorFromErrno(errno));
    return png;
  }
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) png.bytes.Append(buffer, static_cast<int>(count));
  // fread gives 0 at the end of the file and on an error alike; only ferror tells them apart. The
  // pieces read so far are dropped, so half an image is not taken for a whole one.
  if (ferror(file)) {
    png.error = GetErrorText(platform::Win32ErrorFromErrno(errno));
    png.bytes.Empty();
  }
  fclose(file);
  return png;
}

}  // namespace

RrdPng DrawRrdGraph(const RrdTool& tool, const RrdImage& image, int64_t now) {
  TraceScope trace("RRDStats::Image", [&] { return GStr::Format("arg=%s", image.FileName().c_str()); });
  if (!tool.IsSet()) return {GStr(), "RRDtool or Log Dir missing!"};
  // Before the first minute is stored there is nothing for rrdtool to draw.
  if (!RrdFileExists(tool.DatabasePath())) return {GStr(), kNoStatisticsYet};
  const std::vector<GStr> argv = RrdGraphArguments(tool, image, now);
  // Held until the function returns: released after the run, it would let another request rewrite
  // the file during ReadPng.
  std::lock_guard<std::mutex> one_at_a_time(GraphLock());
  TraceLine("Running RRD");
  const GStr result = ExecWithTimeout(argv, tool.graph_seconds);
  if (!result.IsEmpty()) return {GStr(), result};
  TraceLine("Reading PNG");
  return ReadPng(RrdImagePath(tool, image));
}
