/*
 * Keeps the writer in one atomic pointer; the release store pairs with the acquire load between
 * threads.
 */
#include "engine/core/exprlog/exprlog_rows.h"

#include <atomic>

namespace {

std::atomic<ExprlogRowWriter> installed{nullptr};

}  // namespace

ExprlogRowWriter CurrentExprlogRowWriter() { return installed.load(std::memory_order_acquire); }

void InstallExprlogRowWriter(ExprlogRowWriter writer) { installed.store(writer, std::memory_order_release); }
