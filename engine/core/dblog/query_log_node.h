// QueryLogNode: one statement that took long, as a row of "querylog" will
// hold it.
#pragma once

#include <cstdint>

#include "engine/core/dblog/log_queue.h"
#include "engine/foundation/text/gstr.h"

struct QueryLogNode : LogRow<QueryLogNode> {
  GStr time_stamp;     // when it started: local time, three fraction digits
  int32_t duration = 0;  // ms
  GStr query;          // the SQL text as executed
  GStr location;       // where in the application it was issued
  GStr request_start;  // the start time text of the issuing request; "" outside one
};
