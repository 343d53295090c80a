/*
 * Moves prepared statements between a connection's list and the user running them. Take removes an
 * entry, Keep puts it back and makes room when the list is full, and a statement that can no
 * longer be used is freed on the way.
 */
#include "engine/db/connection/kept_statements.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/odbc/odbc_api.h"

std::vector<KeptStatements::Entry>::iterator KeptStatements::Find(std::string_view sql, uint64_t hash) {
  // The hash is a quick filter; the text decides when two hashes collide.
  return std::find_if(kept_.begin(), kept_.end(),
                      [&](const Entry& entry) { return entry.hash == hash && entry.sql == sql; });
}

KeptStatements::Entry KeptStatements::Take(std::string_view sql, uint64_t generation, int32_t query_timeout) {
  const uint64_t hash = std::hash<std::string_view>()(sql);
  const auto found = Find(sql, hash);
  if (found == kept_.end()) return Entry{hash, std::string(sql), Statement(), generation, 0};
  Entry entry = std::move(*found);
  kept_.erase(found);
  if (entry.generation != generation || entry.statement.query_timeout != query_timeout) {
    Free(entry.statement.handle);
    // The null handle tells the user to prepare the text again.
    entry.statement = Statement();
    entry.generation = generation;
  }
  return entry;
}

void KeptStatements::Keep(Entry entry) {
  // A nested use of the same text may have come back first, so each text is kept at most once.
  if (Find(entry.sql, entry.hash) != kept_.end()) {
    Free(entry.statement.handle);
    return;
  }
  if (kept_.size() >= kMostKept) {
    // `uses_` grows with every statement kept, so the smallest `last_use` is the oldest.
    const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const Entry& a, const Entry& b) {
      return a.last_use < b.last_use;
    });
    Free(oldest->statement.handle);
    kept_.erase(oldest);
  }
  entry.last_use = ++uses_;
  kept_.push_back(std::move(entry));
}

void KeptStatements::FreeAll() {
  for (const Entry& entry : kept_) Free(entry.statement.handle);
  kept_.clear();
}

void KeptStatements::Free(SQLHSTMT handle) { api_.FreeHandle(SQL_HANDLE_STMT, handle); }
