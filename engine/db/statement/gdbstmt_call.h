// The call pattern of GDBStmt, shared by its source files: the call is
// repeated through a GDBBusyWait while the driver answers
// SQL_STILL_EXECUTING, and the time it took goes to the thread.
#pragma once

#include "engine/db/statement/db_thread.h"
#include "engine/db/statement/gdbbusywait.h"
#include "engine/db/statement/gdbstmt.h"

template <class Call>
SQLRETURN GDBStmt::Run(Call call, double* elapsed_ms) {
  GDBBusyWait wait(*this, thread_, timer_);
  SQLRETURN rc;
  while ((rc = call()) == SQL_STILL_EXECUTING) wait.Step();
  const double elapsed = wait.ElapsedMs();
  thread_.AddDBWaitTime(elapsed);
  if (elapsed_ms) *elapsed_ms = elapsed;
  return rc;
}
