// KeptStatements: the prepared statements a connection keeps for their SQL
// text, so that a text run again on the connection is executed without
// being prepared again (SQLPrepare once, SQLExecute per use).
//
// A statement is taken out for one use and given back after it (cursor
// closed, nothing bound), its entry carried by its user meanwhile so that
// giving it back neither hashes nor copies the text again; while out it is
// its user's alone, so a nested use of the same text prepares a statement
// of its own. At most kMostKept are kept, the one used longest ago freed
// first. Each is kept with what it was prepared under: the schema
// generation of its context and the query timeout set on it. One prepared
// under others (a table's schema changed, the context was flushed, another
// timeout is asked for) is freed instead of handed out. The connection
// frees what it keeps before it disconnects.
//
// Used by the thread holding the connection, like the connection.
#pragma once

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {
class Api;
}

class KeptStatements {
 public:
  static constexpr size_t kMostKept = 32;

  // A prepared statement and the setting it carries.
  struct Statement {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    int32_t query_timeout = 0;  // seconds set on it; 0 for none
  };

  // A statement with the text it is kept for and the schema generation it
  // was prepared at.
  struct Entry {
    uint64_t hash = 0;
    std::string sql;
    Statement statement;
    uint64_t generation = 0;
    uint64_t last_use = 0;
  };

  explicit KeptStatements(odbc::Api& api) : api_(api) {}
  ~KeptStatements() { FreeAll(); }
  KeptStatements(const KeptStatements&) = delete;
  KeptStatements& operator=(const KeptStatements&) = delete;

  // The entry for `sql` at `generation`, taken out: with the statement kept
  // for it when that one was prepared at `generation` under `query_timeout`,
  // else with a null handle (one prepared otherwise is freed).
  Entry Take(std::string_view sql, uint64_t generation, int32_t query_timeout);
  // Keeps `entry`, as Take gave it and with its statement set; frees the
  // statement instead when one is kept for that text already.
  void Keep(Entry entry);
  void FreeAll();
  size_t Count() const { return kept_.size(); }

 private:
  // The entry kept for `sql`; kept_.end() when there is none.
  std::vector<Entry>::iterator Find(std::string_view sql, uint64_t hash);
  void Free(SQLHSTMT handle);

  odbc::Api& api_;
  std::vector<Entry> kept_;
  uint64_t uses_ = 0;
};
