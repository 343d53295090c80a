#include "engine/db/connection/kept_statements.h"

#include <algorithm>
#include <functional>

#include "platform/odbc/odbc_api.h"

namespace {

uint64_t HashOf(std::string_view sql) { return std::hash<std::string_view>()(sql); }

}  // namespace

std::vector<KeptStatements::Entry>::iterator KeptStatements::Find(std::string_view sql, uint64_t hash) {
  return std::find_if(kept_.begin(), kept_.end(),
                      [&](const Entry& entry) { return entry.hash == hash && entry.sql == sql; });
}

KeptStatements::Statement KeptStatements::Take(std::string_view sql, uint64_t generation) {
  const auto found = Find(sql, HashOf(sql));
  if (found == kept_.end()) return Statement();
  const Statement statement = found->statement;
  const bool current = found->generation == generation;
  kept_.erase(found);
  if (current) return statement;
  Free(statement.handle);
  return Statement();
}

void KeptStatements::Keep(std::string_view sql, const Statement& statement, uint64_t generation) {
  const uint64_t hash = HashOf(sql);
  if (Find(sql, hash) != kept_.end()) {
    Free(statement.handle);
    return;
  }
  if (kept_.size() >= kMostKept) {
    const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const Entry& a, const Entry& b) {
      return a.last_use < b.last_use;
    });
    Free(oldest->statement.handle);
    kept_.erase(oldest);
  }
  kept_.push_back(Entry{hash, std::string(sql), statement, generation, ++uses_});
}

void KeptStatements::FreeAll() {
  for (const Entry& entry : kept_) Free(entry.statement.handle);
  kept_.clear();
}

void KeptStatements::Free(SQLHSTMT handle) { api_.FreeHandle(SQL_HANDLE_STMT, handle); }
