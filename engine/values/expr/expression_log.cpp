/*
 * Swaps the shared log pointer that parses load.
 */
#include "engine/values/expr/expression_log.h"

void InstallExpressionLog(ExpressionLog* log) {
  // Pairs with CurrentExpressionLog's acquire, so readers see the log's construction.
  expression_log_internal::installed.store(log, std::memory_order_release);
}
