// DBRequestLog: the finished requests waiting to become rows of "reqlog_row"
// (their texts in "reqlog_string"), made by the application's start-up when
// the default database has both tables. Requests append a row each as they
// complete; the rows are written as DBLog says.
#pragma once

#include "engine/core/dblog/db_log.h"
#include "engine/core/dblog/log_writers.h"
#include "engine/core/dblog/request_log_node.h"

class DBRequestLog : public DBLog<RequestLogNode, RequestLogWriter> {
 public:
  DBRequestLog(RunTime run_time, std::unique_ptr<RequestLogWriter> writer)
      : DBLog("Request log", std::move(run_time), std::move(writer)) {}

  // Writes the waiting rows; `force` ignores the time budget. Always 0.
  int Flush(bool force) {
    std::lock_guard<std::mutex> one_flush(FlushLock());
    WriteQueued(force);
    return 0;
  }
};
