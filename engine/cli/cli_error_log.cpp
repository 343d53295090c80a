/*
 * Sends error-log messages to one command's stream through a process-wide pointer, for as long as
 * a ScopedCliErrorLog lives.
 */
#include "engine/cli/cli_error_log.h"

#include <atomic>

#include "engine/foundation/hooks/error_log_sink.h"
#include "platform/text/codepage.h"

namespace {

std::atomic<FILE*> command_err{nullptr};

void WriteToCommandErr(const GStr& message) {
  if (FILE* err = command_err.load()) fprintf(err, "%s\n", platform::Cp1252ToUtf8(message.view()).c_str());
}

}  // namespace

ScopedCliErrorLog::ScopedCliErrorLog(FILE* err) {
  command_err.store(err);
  SetErrorLogSink(&WriteToCommandErr);
}

ScopedCliErrorLog::~ScopedCliErrorLog() {
  // The sink is removed before the stream it writes to is forgotten.
  SetErrorLogSink(nullptr);
  command_err.store(nullptr);
}
