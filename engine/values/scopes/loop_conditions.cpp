/*
 * Keeps the process-wide evaluator pointer in an atomic, so threads can install and fetch it
 * without a lock.
 */
#include "engine/values/scopes/loop_conditions.h"

#include <atomic>

namespace {

std::atomic<LoopConditionEvaluator> installed_evaluator{nullptr};

}  // namespace

void InstallLoopConditionEvaluator(LoopConditionEvaluator evaluator) { installed_evaluator.store(evaluator); }

LoopConditionEvaluator CurrentLoopConditionEvaluator() { return installed_evaluator.load(); }
