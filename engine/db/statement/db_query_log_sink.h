// DBQueryLogSink: where directly executed statements that took long go.
//
// The application's query log implements it and installs itself when the
// default database has a query log; without one nothing is logged.
// GDBStmt::ExecDirect hands over a statement that ran at least the
// milliseconds of the application parameter "querylog_min_duration" (empty:
// no logging, 0: every statement). Called from any thread.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class DBQueryLogSink {
 public:
  virtual ~DBQueryLogSink() = default;
  // `time_stamp`: when the statement started (local time, milliseconds);
  // `location` and `request_start`: DBThread::GetLocation and
  // DBThread::GetRequestStart of the issuing thread.
  virtual void AddNode(const GStr& time_stamp, int32_t duration_ms, const GStr& query, const GStr& location,
                       const GStr& request_start) = 0;
};

// The installed query log; null when the application has none.
DBQueryLogSink* InstalledDBQueryLog();
// Installs the query log (null: none). It must outlive its installation.
void InstallDBQueryLog(DBQueryLogSink* log);
