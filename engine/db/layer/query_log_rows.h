// QueryLogRows: the query log's writer. Each slow statement becomes a row
// of "querylog" on the default database context; its texts are sent at
// execution, so their length is not limited by a bound buffer. A statement
// issued outside any request has no request start: NULL, which a date-time
// column takes where an empty text would be refused.
//
// QueryLogSink: what the statements' direct execution hands its slow
// statements to (DBQueryLogSink); it appends them to the application's
// query log, when there is one.
#pragma once

#include <functional>
#include <memory>

#include "common/refptr.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/core/dblog/db_query_log.h"
#include "engine/core/dblog/log_writers.h"
#include "engine/db/statement/db_query_log_sink.h"

class QueryLogRows final : public QueryLogWriter {
 public:
  // The table `name` of the default context (null when there is none).
  using TableLookup = std::function<refptr<DBLayerTable>(const char* name)>;

  explicit QueryLogRows(TableLookup tables) : tables_(std::move(tables)) {}

  void Write(const QueryLogNode& first, const std::function<bool()>& out_of_time, int64_t& written) override;
  void Purge(const GStr& cut_off) override;

 private:
  TableLookup tables_;
};

class QueryLogSink final : public DBQueryLogSink {
 public:
  // The query log to append to; null when there is none.
  using LogLookup = std::function<std::shared_ptr<DBQueryLog>()>;

  explicit QueryLogSink(LogLookup log) : log_(std::move(log)) {}

  void AddNode(const GStr& time_stamp, int32_t duration_ms, const GStr& query, const GStr& location,
               const GStr& request_start) override;

 private:
  LogLookup log_;
};
