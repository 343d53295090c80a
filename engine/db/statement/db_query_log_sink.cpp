/*
 * Holds the application's query log in one atomic pointer, which it does not own.
 */
#include "engine/db/statement/db_query_log_sink.h"

#include <atomic>

namespace {
std::atomic<DBQueryLogSink*> installed_log{nullptr};
}  // namespace

DBQueryLogSink* InstalledDBQueryLog() { return installed_log.load(std::memory_order_acquire); }

// Pairs with the acquire load above, so a reader sees a fully built log.
void InstallDBQueryLog(DBQueryLogSink* log) { installed_log.store(log, std::memory_order_release); }
