/*
 * Builds a page's statistics list by looking up a fixed series of names in the statistics object
 * and adding each value under its name.
 */
#include "engine/funcs/requests/stats_list.h"

namespace requests {
namespace {

// This order is the order of the list's elements; a statistic not named here does not reach the
// page.
constexpr const char* kStatNames[] = {
    "url",        "path",           "method",       "remote_host",     "httpstatus",
    "errorlevel", "bufstate",       "gzip",         "request_id",      "global_id",
    "bytes_generated", "bytes_output", "elapsed_time", "db_wait",     "kernel_time",
    "user_time",  "ignore_client_disconnect", "session_id", "userid", "username",
    "threadid",
};

}  // namespace

void SetStatsList(ZenItem& list, const ZenItem& stats) {
  list.SetList();
  for (const char* name : kStatNames) {
    const refptr<ZenItem> value = stats.FindMember(name);
    list.AddToList(value.get(), name, true);
  }
}

}  // namespace requests
