/*
 * Moves finished minutes of request statistics into the database, with one run of rrdtool per
 * minute. FlushRRD takes the whole chain, has CreateRRD make a missing file, then passes each
 * bucket through RrdUpdateText to the update command. The names in kUpdateTemplate must exist in
 * kDataSources and stand in the same order as the values RrdUpdateText prints.
 */
#include "engine/core/stats/rrd/rrd_database.h"

#include <cinttypes>
#include <vector>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/exec_with_timeout.h"

namespace {

// The archives count their rows in steps, so another step also changes the time they cover.
constexpr int64_t kStepSeconds = 60;

// Heartbeat 300 s, minimum 0, no maximum. ABSOLUTE sources are counts per
// minute (rrdtool keeps them per second); GAUGE ones are levels.
const char* const kDataSources[] = {
    "DS:requests:ABSOLUTE:300:0:U",    "DS:cache_hits:ABSOLUTE:300:0:U", "DS:parsed_reqs:ABSOLUTE:300:0:U",
    "DS:concur_reqs:GAUGE:300:0:U",    "DS:queued_reqs:GAUGE:300:0:U",   "DS:walltime:GAUGE:300:0:U",
    "DS:kerneltime:ABSOLUTE:300:0:U",  "DS:usertime:ABSOLUTE:300:0:U",
};

// Two weeks of minutes; two weeks of ten minutes, 90 days of hours and five
// years of days, each also with its lowest and highest value.
const char* const kArchives[] = {
    "RRA:AVERAGE:0.9999:1:20160",  "RRA:AVERAGE:0.9999:10:2016", "RRA:MIN:0.9999:10:2016",
    "RRA:MAX:0.9999:10:2016",      "RRA:AVERAGE:0.9999:60:2160", "RRA:MIN:0.9999:60:2160",
    "RRA:MAX:0.9999:60:2160",      "RRA:AVERAGE:0.9999:1440:1800", "RRA:MIN:0.9999:1440:1800",
    "RRA:MAX:0.9999:1440:1800",
};

// The data sources an update line gives, in its order.
constexpr char kUpdateTemplate[] =
    "requests:cache_hits:parsed_reqs:concur_reqs:queued_reqs:walltime:kerneltime:usertime";

void UpdateRRD(const RrdTool& tool, const GStr& database, const StatsBucket& bucket) {
  const GStr line = RrdUpdateText(bucket);
  TraceLine("RRD update: %s", line.c_str());
  // An empty result means success; a failure text is logged and the caller goes on with the next
  // minute.
  const GStr result = ExecWithTimeout({tool.program, "update", database, "-t", kUpdateTemplate, line}, tool.update_seconds);
  if (!result.IsEmpty()) GLog::AppendError(GStr::Format("Cannot update RRD database: %s", result.c_str()));
}

}  // namespace

void CreateRRD(const RrdTool& tool, int64_t start) {
  if (tool.program.IsEmpty()) return;
  std::vector<GStr> argv = {tool.program, "create", tool.DatabasePath(), "--start", GStr::Format("%" PRId64, start),
                            "-s", GStr::Format("%" PRId64, kStepSeconds)};
  for (const char* source : kDataSources) argv.emplace_back(source);
  for (const char* archive : kArchives) argv.emplace_back(archive);
  const GStr result = ExecWithTimeout(argv, tool.create_seconds);
  if (!result.IsEmpty()) GLog::AppendError(GStr::Format("Cannot create RRD database: %s", result.c_str()));
}

GStr RrdUpdateText(const StatsBucket& bucket) {
  // "U" is rrdtool's unknown value, so an idle minute does not pull the average towards 0. 4
  // requests with 500 ms in total give "125.0".
  const GStr walltime = bucket.requests <= 0 ? GStr("U") : GStr::Format("%.1f", bucket.wall_ms / bucket.requests);
  return GStr::Format("%" PRId64 ":%d:%d:%d:%d:%.3f:%s:%.1f:%.1f", bucket.end, bucket.requests, bucket.cache_hits,
                      bucket.parsed, bucket.peak, bucket.queue_minutes, walltime.c_str(), bucket.kernel_ms,
                      bucket.user_ms);
}

void FlushRRD(const RrdTool& tool, FinishedBucketSource& source) {
  // Taken before the tool is checked, so that the minutes are freed here even when nothing can be
  // written.
  std::unique_ptr<StatsBucket> bucket = source.TakeFinishedBuckets();
  if (!bucket || !tool.IsSet()) return;
  TraceScope trace("BackgroundThread::FlushRRD");
  const GStr database = tool.DatabasePath();
  // rrdtool takes only updates later than the database's start: a first minute ending at 1200
  // gives a start of 1140.
  if (!RrdFileExists(database)) CreateRRD(tool, bucket->end - kStepSeconds);
  // The move detaches the next bucket before the written one is deleted. Testing the file each
  // round also ends the loop when CreateRRD failed.
  for (; bucket && RrdFileExists(database); bucket = std::move(bucket->next)) UpdateRRD(tool, database, *bucket);
}
