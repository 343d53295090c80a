// One row of the threads page: who a thread works for, what it serves and
// since when, with a form to cancel another thread's request.
#pragma once

#include <cstdint>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/text/gstr.h"

struct ThreadRowContext {
  GHttpRequest* request = nullptr;      // the page's request (its forms post back)
  GThread* caller = nullptr;            // the thread drawing the page
  unsigned long background_id = 0;      // the background thread's id; 0 none
  int64_t now = 0;                      // the engine clock
};

// The cells "<td>User</td><td>Request</td><td>Since</td>" of `shown`, read
// under its lock; every text taken from the thread is escaped.
GStr DisplayThread(GThread& shown, const ThreadRowContext& context);
