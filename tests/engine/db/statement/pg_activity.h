// Waiting for what a PostgreSQL server process does, as another connection
// sees it in pg_stat_activity.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/statement/gdbstmt.h"

// Runs `sql` on `conn` until it answers a row, or fails after 10 s.
inline void WaitForRow(GDBConn& conn, const std::string& sql) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    GDBStmt stmt(conn);
    stmt.ExecDirect(GStr(sql.c_str()));
    const bool found = stmt.Fetch() == 1;
    stmt.Close();
    conn.Transact(GDBConn::kRollback);
    if (found) return;
  }
  ADD_FAILURE() << "never true: " << sql;
}

// Waits until server process `pid` runs a query that holds `part`.
inline void WaitUntilRunning(GDBConn& watcher, int32_t pid, const std::string& part) {
  WaitForRow(watcher, "SELECT 1 FROM pg_stat_activity WHERE pid = " + std::to_string(pid) +
                          " AND state = 'active' AND query LIKE '%" + part + "%'");
}
