// The statistics database: one row of request statistics per finished
// minute in the log directory's "stats.rrd", written by rrdtool.
//
// Only the background thread creates and updates the database. A minute
// that rrdtool refuses is logged and lost alone; without a program or a log
// directory the minutes are dropped without a word.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/global/stats_bucket.h"
#include "engine/core/stats/rrd/rrd_tool.h"
#include "engine/foundation/text/gstr.h"

// Where the finished minutes come from: the application object's
// TakeFinishedBuckets, the chain in minute order, null when none is finished.
class FinishedBucketSource {
 public:
  virtual ~FinishedBucketSource() = default;
  virtual std::unique_ptr<StatsBucket> TakeFinishedBuckets() = 0;
};

// Runs "rrdtool create" for a database starting at `start` (seconds since
// 1970): a step of 60 s, eight data sources with a heartbeat of 300 s and
// four archives of one row a minute, ten minutes, an hour and a day. A
// failure goes to the error log as "Cannot create RRD database: <message>".
// Nothing happens without a program.
void CreateRRD(const RrdTool& tool, int64_t start);

// The value line of one minute for "rrdtool update": its end, then requests,
// cache hits, parsed requests, peak, queue minutes, wall time per request in
// ms ("U" without requests), kernel and user ms.
GStr RrdUpdateText(const StatsBucket& bucket);

// Writes every finished minute of `source` into the database, creating it
// first when it is missing (starting a step before the oldest minute, so
// that rrdtool takes that minute), and frees them all. A minute that cannot
// be written goes to the error log as "Cannot update RRD database:
// <message>"; once the database is gone the rest are dropped.
void FlushRRD(const RrdTool& tool, FinishedBucketSource& source);
