// RequestLogNode: one finished request, as a row of "reqlog_row" will hold
// it. The texts are the request's own; the database layer turns them into
// ids of "reqlog_string" when it writes the row.
#pragma once

#include <cstdint>

#include "engine/core/dblog/log_queue.h"
#include "engine/foundation/text/gstr.h"

struct RequestLogNode : LogRow<RequestLogNode> {
  GStr start_time;  // local time, three fraction digits: the request-log line's
  GStr host;        // the client's host text
  GStr user_agent;
  int32_t identity_id = 0;  // 0 without identity
  int32_t status = 0;
  int32_t error_level = 0;
  int32_t bytes_input = 0;  // the body size the server announced
  int32_t bytes_generated = 0;
  int32_t bytes_output = 0;
  int32_t duration = 0;     // ms
  int32_t kernel_time = 0;  // ms
  int32_t user_time = 0;    // ms
  int32_t db_wait = 0;      // ms
  int32_t thread_id = 0;
  GStr server_name;
  GStr script;
  GStr method;
  GStr path;
  GStr query;
  GStr referer;
  GStr log_tag;
  bool aborted = false;  // the client went away or the headers could not be sent
  bool gzipped = false;
  bool chunked = false;
  bool keep_alive = false;
};
