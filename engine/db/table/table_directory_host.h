// TableDirectoryHost: what a table directory (table_directory.h) needs of
// the running engine: sleeping as an idle thread, the background thread that
// loads tables, the object cache and the calling thread's request. The
// engine's host is engine/db/layer/engine_table_host.h; tests script one.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/text/gstr.h"

class TableDirectoryHost {
 public:
  virtual ~TableDirectoryHost() = default;
  // Runs `wait`, which waits at most `ms` for a table load to end, without
  // counting the calling thread as an active request.
  virtual void WaitIdle(uint32_t ms, const std::function<void()>& wait) = 0;
  // Whether a background thread other than the calling one runs to load
  // tables (made, or a stuck one replaced, now).
  virtual bool KeepBackgroundThread() = 0;
  // Asks the background thread for a pass that loads pending tables, and
  // wakes it.
  virtual void RequestTableRefresh() = 0;
  // Milliseconds the background thread's current pass has run.
  virtual double GetBackgroundRunTime() = 0;
  // Makes sure the object cache holds an object of the table's name, so
  // that pages can depend on the table.
  virtual void KeepCachedName(const GStr& name) = 0;
  // Whether the request the calling thread serves is still wanted (true
  // for a thread without one).
  virtual bool IsRequestActive() = 0;
};
