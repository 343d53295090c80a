/*
 * Runs a helper program and folds its outcome into one string, empty for success. The result is
 * tested in order: not started, out of time, ended by a signal, then the exit code. Only the
 * timeout also writes to the error log.
 */
#include "engine/foundation/system/exec_with_timeout.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "engine/foundation/hooks/error_log_sink.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"
#include "platform/process/process_run.h"

namespace {

// What a shell reports for a child ended by a signal.
constexpr int kSignalExitBase = 128;

}  // namespace

GStr ExecWithTimeout(const std::vector<GStr>& argv, int seconds) {
  // Zero and negative limits become one second, and the timeout message names this value.
  const int limit = std::max(seconds, 1);
  // An empty argv has no front element, so the messages then name an empty program.
  const GStr program = argv.empty() ? GStr() : argv.front();
  std::vector<std::string> args;
  for (const GStr& arg : argv) args.push_back(platform::Cp1252ToUtf8(arg.view()));
  platform::ProcessOptions options;
  options.environment = std::vector<std::string>(std::begin(kHelperEnvironment), std::end(kHelperEnvironment));

  const platform::ProcessResult result = platform::RunProcess(args, limit * 1000, options);
  if (!result.started) {
    return GStr::Format("Exec of %s failed: %s", program.c_str(),
                        GetErrorText(platform::Win32ErrorFromErrno(result.error)).c_str());
  }
  if (result.timed_out) {
    AppendErrorLog(GStr::Format("Timeout while exec of %s: killing subprocess", program.c_str()));
    return GStr::Format("Exec of %s timed out after %d seconds", program.c_str(), limit);
  }
  // A child ended by signal 9 gives 128 + 9 = 137; one that exits with 3 gives 3.
  const int code = result.term_signal != 0 ? kSignalExitBase + result.term_signal : result.exit_code;
  if (code == 0) return GStr();
  return GStr::Format("Exec of %s returned %d", program.c_str(), code);
}
