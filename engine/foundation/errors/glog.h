// GLog: the engine's error log, the request-log file and the event log.
//
// The error log is a text file named by the application's strftime pattern
// (one file a month by default), one line per message:
//   "[YYYY-MM-DD hh:mm:ss.fff {thread id}]" " message", or, while a request is
//   served, the URL path, query and script location inside the bracket and a
//   line feed after it.
// A message whose first 256 characters repeat the last one within 5 seconds
// of the monotonic clock is dropped (a wall clock set back changes nothing).
// Without a file (no application, an empty pattern, a relative pattern
// without a log directory that is a full path, an open that fails) messages
// go to the event log (syslog) and to standard error: never to a file in the
// working directory. So does a line the file would not take (a full disk):
// such lines are counted (GetLostLines), and the next line written to the
// file says how many were lost since when.
// Files keep the system code page; standard error and syslog get UTF-8, and
// standard error the console's form (console_text.h: no stack, no markup).
// Any thread may log: one lock guards the files, use counts and last message.
// At start-up the application makes GLog::AppendError the foundation's
// failure-line sink (SetErrorLogSink), so failed lock waits reach the log too.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/foundation/text/gstr.h"

class GLog {
 public:
  // Writes one message to the error log.
  static void AppendError(const GStr& message);
  // The same, but a line that finds no file goes to syslog alone: for a
  // failure that the caller tells the console itself (a failed start, which
  // its host reports).
  static void AppendErrorQuietly(const GStr& message);
  // Opens the file itself, writes one line and closes it: no repeat check,
  // no use count; nothing without an application or with an empty pattern.
  static void AppendErrorDirect(const GStr& message);
  // The error log's file name now (the pattern formatted with the local
  // time, inside the log directory unless absolute); "" without an
  // application, with an empty pattern, or for a relative pattern without a
  // log directory that is a full path.
  static GStr ErrorLogFileName();
  // The same for the request log.
  static GStr RequestLogFileName();

  // The shared error-log stream, opened by the first user; null when there
  // is no file. Each successful call is paired with CloseErrorLog.
  static FILE* OpenErrorLog();
  static void CloseErrorLog();

  // The request-log stream, opened for appending (created when missing) by
  // the first user; the caller appends, then ReleaseRequestLog.
  static FILE* AppendRequest();
  static void ReleaseRequestLog();

  // Forgets both streams and their use counts (after an engine restart); a
  // holder from before keeps its stream, and the next user opens the file anew.
  static void Reset();

  // Writes one error-log line for `message` to the stream, in one write
  // past any buffer of the stream; false when the line did not go out whole.
  static bool FormatLine(FILE* stream, const GStr& message);

  // Error-log lines that could not be written to the file since the process
  // started, and when the first of them was lost (seconds since 1970).
  struct LostLines {
    uint64_t count = 0;
    int64_t since = 0;
  };
  static LostLines GetLostLines();

  // Writes to the event log under the source "Strovane"; an error (type 1)
  // also goes to standard error.
  static void ReportEvent(const GStr& text, uint16_t type);

 private:
  static void Append(const GStr& message, bool console);
};
