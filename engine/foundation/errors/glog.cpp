#include "engine/foundation/errors/glog.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>

#include "engine/foundation/errors/console_text.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/system/open_shared_file.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/foundation/time/gtime.h"
#include "platform/base/last_error.h"
#include "platform/files/file_bytes.h"
#include "platform/service/event_log.h"
#include "platform/text/codepage.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

namespace {

constexpr int kRepeatCompareLength = 256;
constexpr int64_t kRepeatWindowMs = 5000;
constexpr const char* kEventSource = "Strovane";

struct LogState {
  GCriticalSection lock;  // re-entered: AppendRequest logs its own failure while holding it
  FILE* error_file = nullptr;
  int16_t error_uses = 0;
  FILE* request_file = nullptr;
  int16_t request_uses = 0;
  bool has_last = false;
  GStr last_message;
  // Monotonic milliseconds: "within 5 seconds" means 5.000 s, not a change
  // of second, and a wall clock set back does not stretch it.
  uint64_t last_time = 0;
  // Lines the file did not take: all of them (since the first), and those
  // the file has not been told of yet (since the first of them).
  GLog::LostLines lost;
  GLog::LostLines unnoted;
};

LogState& State() {
  static LogState state;
  return state;
}

bool IsFullPath(const GStr& path) { return path.GetLength() > 0 && path[0] == '/'; }

// The pattern formatted with the local time now, inside the log directory
// unless it is absolute; "" without a log directory that is a full path:
// a log never lands in whatever the working directory is.
GStr LogFileName(ApplicationHooks& application, const GStr& pattern) {
  GStr file = GTime().Format(pattern);
  if (IsFullPath(file)) return file;
  GStr directory = application.GetLogDirectory();
  if (!IsFullPath(directory)) return GStr();
  if (directory[directory.GetLength() - 1] != '/') directory += '/';
  return directory + file;
}

// Opens the log file `name` ("" when there is none: the last error says
// the path was not found).
FILE* OpenLogFile(const GStr& name, const char* mode) {
  if (name.IsEmpty()) {
    platform::SetLastError(platform::kErrorPathNotFound);
    return nullptr;
  }
  return OpenSharedFile(name, mode, nullptr, NewFileOwner::kDirectoryOwner);
}

// "YYYY-MM-DD hh:mm:ss.fff" of the local time now.
GStr Stamp() {
  GDateTime now;
  now.SetNow();
  return now.Format(nullptr, 3);
}

// The last user of a shared stream closes it. A release with no use counted
// (a holder from before GLog::Reset) changes nothing: a count below zero would
// keep the next user from opening the file.
void ReleaseUse(FILE*& file, int16_t& uses) {
  std::lock_guard<GCriticalSection> guard(State().lock);
  if (uses <= 0) return;
  if (uses-- == 1 && file) {
    fclose(file);
    file = nullptr;
    uses = 0;
  }
}

void CountLostLine(int64_t now) {
  LogState& state = State();
  std::lock_guard<GCriticalSection> guard(state.lock);
  for (GLog::LostLines* lost : {&state.lost, &state.unnoted}) {
    if (lost->count++ == 0) lost->since = now;
  }
}

// The line, after a note of the lines lost before it when there are such.
bool WriteNotingLost(FILE* file, const GStr& message) {
  LogState& state = State();
  GLog::LostLines unnoted;
  {
    std::lock_guard<GCriticalSection> guard(state.lock);
    unnoted = state.unnoted;
  }
  if (unnoted.count > 0) {
    const GStr note = GStr::Format(
        "%llu error-log line(s) could not be written to this file since %s; they went to standard error and syslog",
        static_cast<unsigned long long>(unnoted.count), GTime(unnoted.since).Format("%Y-%m-%d %H:%M:%S").c_str());
    if (!GLog::FormatLine(file, note)) return false;
    std::lock_guard<GCriticalSection> guard(state.lock);
    state.unnoted.count -= unnoted.count;  // those lost meanwhile stay to be told
  }
  return GLog::FormatLine(file, message);
}

void WriteStderr(const GStr& text) {
  const std::string utf8 = platform::Cp1252ToUtf8(ConsoleText(text).view());
  fprintf(stderr, "%s\n", utf8.c_str());
}

// The event log, and standard error for an error unless `console` is off
// (then nothing is said on it at all).
void ReportTo(const GStr& text, uint16_t type, bool console) {
  if (type == platform::kEventError && console) WriteStderr(text);
  platform::EventSource source;
  if (!source.Register(kEventSource)) {
    if (console) {
      fprintf(stderr, "Could not register event source %s, error %ld\n", kEventSource,
              static_cast<long>(platform::GetLastError()));
    }
    return;
  }
  if (!source.Report(type, platform::Cp1252ToUtf8(text.view())) && console) {
    fprintf(stderr, "ReportEvent() failed, error %ld\n", static_cast<long>(platform::GetLastError()));
  }
  if (!source.Deregister() && console) {
    fprintf(stderr, "DeregisterEventSource() failed, error %ld\n", static_cast<long>(platform::GetLastError()));
  }
}

}  // namespace

void GLog::AppendError(const GStr& message) { Append(message, true); }

void GLog::AppendErrorQuietly(const GStr& message) { Append(message, false); }

void GLog::Append(const GStr& message, bool console) {
  const platform::Clock& clock = platform::CurrentClock();
  ApplicationHooks* application = Application();
  if (application) application->SetCurrentTime(static_cast<time_t>(clock.NowSeconds()));
  const uint64_t now = clock.MonotonicMs();
  LogState& state = State();
  {
    std::lock_guard<GCriticalSection> guard(state.lock);
    // A clock that reads earlier than the last line (another clock put in
    // place) counts as within the window, as the wall clock's did.
    if (state.has_last && strncmp(message.c_str(), state.last_message.c_str(), kRepeatCompareLength) == 0 &&
        static_cast<int64_t>(now - state.last_time) < kRepeatWindowMs) {
      return;
    }
    state.has_last = true;
    state.last_message = message;
    state.last_time = now;
  }
  GStr failure;  // why the file did not take the line
  if (FILE* file = OpenErrorLog()) {
    const bool written = WriteNotingLost(file, message);
    const uint32_t error = platform::GetLastError();
    CloseErrorLog();
    if (written) return;
    failure = GStr::Format("Unable to write logfile '%s': %s", ErrorLogFileName().c_str(), GetErrorText(error).c_str());
  } else {
    const uint32_t error = platform::GetLastError();
    const GStr pattern = application ? application->GetErrorLogPattern() : GStr();
    if (!pattern.IsEmpty()) {
      // The name as it would be, also where no log directory makes it whole.
      const GStr file_name = ErrorLogFileName();
      failure = GStr::Format("Unable to open logfile '%s': %s",
                             (file_name.IsEmpty() ? GTime().Format(pattern) : file_name).c_str(),
                             GetErrorText(error).c_str());
    }
  }
  if (!failure.IsEmpty()) {
    CountLostLine(clock.NowSeconds());
    ReportTo(failure, platform::kEventError, console);
  }
  ReportTo(message, platform::kEventError, console);
}

GLog::LostLines GLog::GetLostLines() {
  LogState& state = State();
  std::lock_guard<GCriticalSection> guard(state.lock);
  return state.lost;
}

void GLog::AppendErrorDirect(const GStr& message) {
  const GStr name = ErrorLogFileName();
  if (name.IsEmpty()) return;
  if (FILE* file = OpenLogFile(name, "a")) {
    FormatLine(file, message);
    fclose(file);
  }
}

GStr GLog::ErrorLogFileName() {
  ApplicationHooks* application = Application();
  if (!application) return GStr();
  const GStr pattern = application->GetErrorLogPattern();
  return pattern.IsEmpty() ? GStr() : LogFileName(*application, pattern);
}

GStr GLog::RequestLogFileName() {
  ApplicationHooks* application = Application();
  if (!application) return GStr();
  const GStr pattern = application->GetRequestLogPattern();
  return pattern.IsEmpty() ? GStr() : LogFileName(*application, pattern);
}

FILE* GLog::OpenErrorLog() {
  LogState& state = State();
  std::lock_guard<GCriticalSection> guard(state.lock);
  ApplicationHooks* application = Application();
  if (!application) return nullptr;
  const GStr pattern = application->GetErrorLogPattern();
  if (pattern.IsEmpty()) return nullptr;
  if (state.error_uses++ == 0) {
    state.error_file = OpenLogFile(LogFileName(*application, pattern), "a");
    if (!state.error_file) {
      state.error_uses = 0;
      return nullptr;
    }
  }
  return state.error_file;
}

void GLog::CloseErrorLog() { ReleaseUse(State().error_file, State().error_uses); }

FILE* GLog::AppendRequest() {
  LogState& state = State();
  std::lock_guard<GCriticalSection> guard(state.lock);
  ApplicationHooks* application = Application();
  if (!application) return nullptr;
  const GStr pattern = application->GetRequestLogPattern();
  if (pattern.IsEmpty()) return nullptr;
  if (state.request_uses++ == 0) {
    const GStr name = LogFileName(*application, pattern);
    // For appending (O_APPEND): every write goes to the file's end as it is
    // then, also after an operator emptied the file.
    state.request_file = OpenLogFile(name, "ab");
    if (!state.request_file) {
      const uint32_t error = platform::GetLastError();
      state.request_uses = 0;
      AppendError(GStr::Format("GLog::AppendRequest: Cannot write to '%s': %s", name.c_str(),
                               GetErrorText(error).c_str()));
      return nullptr;
    }
  }
  return state.request_file;
}

void GLog::ReleaseRequestLog() { ReleaseUse(State().request_file, State().request_uses); }

void GLog::Reset() {
  LogState& state = State();
  std::lock_guard<GCriticalSection> guard(state.lock);
  // A writer from before the restart may still hold its stream (the background
  // thread flushing request lines): closing it under that writer would make
  // it write to a closed stream. The streams are forgotten and stay with
  // their holders; the next writer opens the file anew.
  state.error_file = nullptr;
  state.request_file = nullptr;
  state.error_uses = 0;
  state.request_uses = 0;
}

bool GLog::FormatLine(FILE* stream, const GStr& message) {
  GStr stamp = Stamp() + GStr::Format(" {%lX}", platform::CurrentThreadId());
  bool has_path = false;
  ThreadErrorState* state = CurrentThreadErrorState();
  if (state && state->request) {
    const GStr path = state->request->GetUrlPath();
    const GStr query = state->request->GetQueryString();
    const GStr location = state->GetLocation(true);
    if (!path.IsEmpty()) {
      stamp += " " + path;
      has_path = true;
    }
    if (!query.IsEmpty()) stamp += "?" + query;
    if (!location.IsEmpty()) stamp += ", while processing " + location;
  }
  const GStr line = "[" + stamp + "]" + (has_path ? "\n" : " ") + message + "\n";
  // Past the stream's buffer: a line the disk did not take must not stay
  // there to come out later, after the lines written meanwhile.
  fflush(stream);
  if (platform::WriteAll(fileno(stream), line.view())) return true;
  platform::SetLastErrorFromErrno(errno);
  return false;
}

void GLog::ReportEvent(const GStr& text, uint16_t type) { ReportTo(text, type, true); }
