// Where the rows of the logs in the database are written: the database
// layer, above the core, installs a factory of writers for each log at
// start-up (LogWriterFactory<...>::Install); each log object makes its own
// writer, which may keep what it learnt (the request log's text ids).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/dblog/query_log_node.h"
#include "engine/core/dblog/request_log_node.h"
#include "engine/foundation/text/gstr.h"

template <class Node>
class LogWriter {
 public:
  virtual ~LogWriter() = default;
  // Writes `first` and the rows after it, in order, into the log's table on
  // the default database context, until the chain ends or `out_of_time`
  // answers true before a row. `written` counts the rows from the front
  // that are committed; rows after them are to be written again. A table
  // that cannot take rows now (absent, its metadata not loaded) takes none.
  // A database failure raises GFatalExc*.
  virtual void Write(const Node& first, const std::function<bool()>& out_of_time, int64_t& written) = 0;
};

// Rows of "reqlog_row", their texts in "reqlog_string".
using RequestLogWriter = LogWriter<RequestLogNode>;

// Rows of "querylog".
class QueryLogWriter : public LogWriter<QueryLogNode> {
 public:
  // Deletes the rows started before `cut_off` (the rows' own text form of a
  // local time) and commits; a failure raises GFatalExc*.
  virtual void Purge(const GStr& cut_off) = 0;
};

template <class Writer>
class LogWriterFactory {
 public:
  using Make = std::unique_ptr<Writer> (*)();
  // Installs `make` (null: none).
  static void Install(Make make) { installed_.store(make); }
  // A writer of the installed factory; null without one.
  static std::unique_ptr<Writer> MakeWriter() {
    const Make make = installed_.load();
    return make ? make() : nullptr;
  }

 private:
  static inline std::atomic<Make> installed_{nullptr};
};
