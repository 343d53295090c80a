// ExpressionLog: where timed expressions go. When the application keeps the
// expression log (its table exists) and the calling thread traces
// expressions, each parse is timed and handed over with its duration.
//
// The application installs it at start-up; until then nothing is timed.
// Called from any engine thread.
#pragma once

#include <atomic>

#include "engine/foundation/text/gstr.h"

class ExpressionLog {
 public:
  // Whether parses on the calling thread are to be timed now.
  virtual bool IsTiming() = 0;
  // One parse of `text` took `milliseconds`.
  virtual void LogExpression(const GStr& text, double milliseconds) = 0;

 protected:
  ~ExpressionLog() = default;
};

namespace expression_log_internal {
inline std::atomic<ExpressionLog*> installed{nullptr};
}  // namespace expression_log_internal

// The installed log, or null. Inline: every parse asks.
inline ExpressionLog* CurrentExpressionLog() {
  return expression_log_internal::installed.load(std::memory_order_acquire);
}
// Installs `log` (not owned; null for none).
void InstallExpressionLog(ExpressionLog* log);
