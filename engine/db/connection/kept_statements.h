// KeptStatements: the prepared statements a connection keeps for their SQL
// text, so that a text run again on the connection is executed without
// being prepared again (SQLPrepare once, SQLExecute per use).
//
// A statement is taken out for one use and given back after it (cursor
// closed, nothing bound); while out it is its user's alone, so a nested use
// of the same text prepares a statement of its own. At most kMostKept are
// kept, the one used longest ago freed first. Each is kept with the schema
// generation of its context it was prepared in: a statement of an older
// generation (a table's schema changed, the context was flushed) is freed
// instead of handed out. The connection frees what it keeps before it
// disconnects.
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

  explicit KeptStatements(odbc::Api& api) : api_(api) {}
  ~KeptStatements() { FreeAll(); }
  KeptStatements(const KeptStatements&) = delete;
  KeptStatements& operator=(const KeptStatements&) = delete;

  // The statement kept for `sql` when it was prepared at `generation`,
  // taken out (a null handle when there is none; one of another generation
  // is freed).
  Statement Take(std::string_view sql, uint64_t generation);
  // Keeps `statement`, prepared for `sql` at `generation`; frees it instead
  // when one is kept for that text already.
  void Keep(std::string_view sql, const Statement& statement, uint64_t generation);
  void FreeAll();
  size_t Count() const { return kept_.size(); }

 private:
  struct Entry {
    uint64_t hash;
    std::string sql;
    Statement statement;
    uint64_t generation;
    uint64_t last_use;
  };

  // The entry kept for `sql`; kept_.end() when there is none.
  std::vector<Entry>::iterator Find(std::string_view sql, uint64_t hash);
  void Free(SQLHSTMT handle);

  odbc::Api& api_;
  std::vector<Entry> kept_;
  uint64_t uses_ = 0;
};
