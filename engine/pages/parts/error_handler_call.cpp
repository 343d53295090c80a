/*
 * Holds one process-wide runner pointer; release and acquire let a thread that loads it see
 * everything written before its installation.
 */
#include "engine/pages/parts/error_handler_call.h"

#include <atomic>

namespace {

std::atomic<ErrorHandlerRunner> installed{nullptr};

}  // namespace

void InstallErrorHandlerRunner(ErrorHandlerRunner runner) { installed.store(runner, std::memory_order_release); }

ErrorHandlerRunner CurrentErrorHandlerRunner() { return installed.load(std::memory_order_acquire); }
