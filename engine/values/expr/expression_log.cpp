#include "engine/values/expr/expression_log.h"

#include <atomic>

namespace {

std::atomic<ExpressionLog*> installed{nullptr};

}  // namespace

ExpressionLog* CurrentExpressionLog() { return installed.load(std::memory_order_acquire); }

void InstallExpressionLog(ExpressionLog* log) { installed.store(log, std::memory_order_release); }
