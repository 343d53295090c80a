// DBQueryLog: the statements that took long, waiting to become rows of
// "querylog", made by the application's start-up when the default database
// has that table. The database layer's direct execution appends a row for
// each statement that ran at least "querylog_min_duration" ms; the rows are
// written as DBLog says. Rows older than one calendar month are deleted now
// and then: first 900 s after the first flush, then at least 14400 s apart,
// and only after a flush that wrote every row it found, so a database that
// falls behind is not burdened further.
#pragma once

#include <cstdint>

#include "engine/core/dblog/db_log.h"
#include "engine/core/dblog/log_writers.h"
#include "engine/core/dblog/query_log_node.h"

class DBQueryLog : public DBLog<QueryLogNode, QueryLogWriter> {
 public:
  static constexpr int64_t kFirstPurgeSeconds = 900;
  static constexpr int64_t kPurgeIntervalSeconds = 14400;

  DBQueryLog(RunTime run_time, std::unique_ptr<QueryLogWriter> writer)
      : DBLog("Query log", std::move(run_time), std::move(writer)) {}

  void AddNode(const GStr& time_stamp, int32_t duration_ms, const GStr& query, const GStr& location,
               const GStr& request_start);
  // Writes the waiting rows (`force` ignores the time budget), then purges
  // when due. Always 0.
  int Flush(bool force);

  // One calendar month before `now` (seconds since 1970) in local time, as
  // the rows hold their times (the day clamped to the shorter month).
  static GStr MonthBefore(int64_t now);

 private:
  void PurgeWhenDue();

  int64_t purge_time_ = 0;  // 0 until the first flush
};
