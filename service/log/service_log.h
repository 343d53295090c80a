// The service log: one text file named by a strftime pattern of the local time
// (the "Logfile" setting; a pattern with %Y and %m gives one file a month),
// and, in interactive mode, the console.
//
// A message is written when its level is at most the log level ("Loglevel"):
//   -1 always (caught exceptions, memory dumps)   0 errors, start and exit lines
//    1 detections    2 actions on files    3 information    4 response bodies
//    5 connections   6 details             9 trace
// Each line is "[YYYY-MM-DD hh:mm:ss.fff] message". Outside text (file names,
// paths, URLs, messages that embed them) goes through LogSafe (log_safe.h)
// before it is formatted into a message, so that it never starts a line of
// its own. The file is opened on demand in append mode and flushed after
// every line; its name is expanded when it is opened, so a dated pattern
// moves to its next file at the first message after a close. A file that
// cannot be opened costs the message and is tried again with the next one:
// logging never fails its caller. The first failure of a run of them is told
// once, as "Cannot open log file '%s': %s", to the console or, without one,
// to standard error (the journal under systemd).
//
// Thread-safe: the main thread, its completion routines and the card
// downloader's thread all log. The level is tested without the lock, and
// log_message and section_log test it before they evaluate the message's
// arguments, so a message above it costs nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/text/gstr.h"

enum ServiceLogLevel : int32_t {
  kLogAlways = -1,
  kLogError = 0,
  kLogDetection = 1,
  kLogAction = 2,
  kLogInfo = 3,
  kLogResponse = 4,
  kLogConnection = 5,
  kLogDetail = 6,
  kLogTrace = 9,
};

class ServiceLog {
 public:
  ServiceLog() = default;
  ~ServiceLog();
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

  // The file name pattern, a configured path (see linux_path.h). Empty: no
  // log file. Closes an open file, so the next message opens the new name.
  void SetFilePattern(const GStr& pattern);
  GStr FilePattern() const;
  void SetLevel(int32_t level) { level_ = level; }
  int32_t Level() const { return level_; }
  // Where lines are echoed (standard output in interactive mode); null: nowhere.
  void SetConsole(FILE* console);

  bool IsEnabled(int32_t level) const { return level <= level_; }
  // Writes one line when the level is enabled.
  void Write(int32_t level, const GStr& message);
  void WriteFormatV(int32_t level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

  // Closes the file; the next message opens it again.
  void Close();
  // The file name the pattern gives now; empty without a pattern.
  GStr CurrentFileName() const;
  // Closes the file and copies it into `directory` (a configured path) under
  // its own base name, replacing a file of that name there. Nothing happens
  // when either file cannot be opened.
  void CopyTo(const GStr& directory);

 private:
  bool OpenIfClosed();  // under the lock
  void TellOpenFailure(const GStr& name, int err);  // under the lock

  std::atomic<int32_t> level_{0};
  mutable GCriticalSection lock_;
  GStr pattern_;
  FILE* console_ = nullptr;
  FILE* file_ = nullptr;
  bool open_failure_told_ = false;  // since the file last opened or the pattern changed
};

// The process-wide service log.
ServiceLog& TheServiceLog();

// The service's logger and helpers over the process-wide log.
void write_log_message(ServiceLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// write_log_message, with the message's arguments evaluated only when `level`
// is enabled.
#define log_message(level, ...)                                                \
  do {                                                                         \
    if (TheServiceLog().IsEnabled(level)) write_log_message(level, __VA_ARGS__); \
  } while (0)
void close_logfile();
// `directory` may end in "/" or "\" or in neither.
void copy_logfile(const GStr& directory);
