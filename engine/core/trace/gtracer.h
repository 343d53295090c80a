// GTracer: the trace file of one engine thread.
//
// Each traced method opens a scope (GTraceModule) at its entry and closes it
// at its exit. The scopes form a stack kept by the tracer; it also serves the
// engine's internal stack dump in error reports, whatever the options. With
// trace options other than 0 and a log directory, the tracer writes, from the
// start of the thread's outermost scope to its end, the file
// "<log directory>/tmp_<thread id>_<digit>.trc" (thread id: the kernel's, in
// upper-case hex):
//   entry  [durations "%4.0lf:"] level-1 blanks, "+", name [ "(" arguments ")" ]
//   exit   [durations "%4.0lf:"] level-1 blanks, "-", name [" - duration %0.2lf ms"]
//          [" -- Throwing <exception>" while one is in flight]
//   free   [durations "%4.0lf:"] level blanks, text
// (durations: milliseconds since the outermost scope began, and each scope's
// own). Secrets are masked in every text written (MaskTraceSecrets). When the
// outermost scope ends, the pending text follows after a blank line, and the
// file is renamed: to the name asked for by Rename; to
// "halted_<CCYYMMDD_hhmmss_fff>_<thread id>.err" when the application is
// halted; else to the same name with ".err" after a traced error (MarkError,
// or the depth limit), ".old" otherwise. The rotation digit then advances
// (0-9), so the last ten traces of a thread stay readable. A file that still
// ends in ".trc" was therefore cut off: while open it is held with an
// exclusive flock, so that the start-up recovery of another process of the
// instance never takes a live trace for a crashed one.
//
// Option changes of the application take effect between outermost scopes; a
// tracer made before its application knew the log directory takes it (and
// the options) when its next outermost scope begins.
// A tracer belongs to its thread, but other threads read it (stack dumps,
// flushing for a halted application). Its thread opens and closes the inner
// scopes of a trace that writes nothing, a few per call of a page, without
// the lock while no other thread looks (owner_change_gate.h); every other
// operation runs under its lock, announced when another thread calls it, but
// for reading the options and whether lines are written, which see them as
// the last change left them.
// Every change renews the checksums and the backup of its fields; entering
// and leaving scopes, setting options and letting go first check them (W012,
// see memory_corruption.h).
//
// Made on the thread it traces with `new`; its owner lets go with Release().
// Failures to open, close or rename the file are logged (the first failure to
// open only) and tracing goes on.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "engine/core/trace/trace_environment.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/sync/owner_change_gate.h"
#include "engine/foundation/text/gstr.h"

class GTraceModule;

class GTracer {
 public:
  // The depth at which W013 "Internal stack too deep!" is raised, once per
  // outermost scope.
  static constexpr int kMaxDepth = 128;

  // For the calling thread. Without an environment or log directory no file
  // is ever written; the options are the environment's current ones. The
  // thread's error state tells which exception is being thrown; a thread
  // object that embeds its own passes it before the object can be found.
  explicit GTracer(TraceEnvironment* environment, const ThreadErrorState* owner_state = CurrentThreadErrorState());
  GTracer(const GTracer&) = delete;
  GTracer& operator=(const GTracer&) = delete;

  // The owner lets go: the tracer deletes itself now, or when its outermost
  // open scope ends.
  void Release();
  // Forgets the environment (its owner goes away while the traced thread may
  // still trace): options stay as they are and no name says "halted".
  void Detach();

  void SetOptions(int32_t options);
  int32_t GetOptions();

  // Free lines: WriteLine with option 0x0008, PrintfV with 0x0004; only while
  // the file is open.
  void WriteLine(const GStr& text);
  // Whether WriteLine writes now (an open file and option 0x0008).
  bool WritesLines();
  // Whether a scope's argument text may be written now: options 0x0001 and
  // 0x0002, or no log directory taken yet (its options come with it).
  bool WritesScopeArguments();
  void PrintfV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Text written after a blank line at the end of the outermost scope.
  void AppendText(const GStr& text);
  // The current outermost scope's file ends as ".err".
  void MarkError();
  // The name (inside the log directory) the file gets at the end of the
  // current outermost scope; null or "" drops a name asked for before.
  // Raises S033 (GFuncExc, "abspath") for a name that is not a plain file
  // name (IsPlainFileName).
  void Rename(const char* name);

  void Flush();
  // Every further line is flushed at once, and what is buffered goes now.
  // Waits at most 100 ms for the tracer (another thread may hold it); gives
  // up silently.
  void FlushUnbuffered();
  // Switches flushing of every line on or off for the calling owner.
  void SetUnbuffered(bool on);

  // `length` bytes of the open file from `position`; "" without file or for
  // a length of 0 or less.
  GStr ReadBack(int64_t position, int length);
  // "Internal stack dump follows:\n", a tab, name and argument text per open
  // scope from the innermost out, "-----------(end)------------\n"; "" when
  // no scope is open. A scope at an unexpected level ends the list with a
  // "### - stack corruption found" line (also logged).
  GStr GetStackDump();

  // Raises W012 when the fields or texts were overwritten.
  void CheckSanity();

  // The name the next outermost scope writes ("" without log directory).
  GStr GetFileName();
  int GetLevel();

 private:
  friend class GTraceModule;
  friend class GTracerTestAccess;

  // The plain fields, checksummed and backed up as raw bytes: no padding.
  struct Fields {
    GTraceModule* top;        // innermost open scope
    FILE* file;               // open between the start and end of an outermost scope
    int64_t outermost_start;  // counter (ns) when the outermost scope began
    int64_t position;         // bytes written to the file
    uint64_t thread_id;
    int32_t open_failures;
    int32_t digit;            // rotation digit, 0-9
    int32_t options;
    int16_t level;            // open scopes
    uint8_t released;
    uint8_t error;            // an error was traced in the current outermost scope
  };
  static_assert(std::has_unique_object_representations_v<Fields>, "fields are checksummed as bytes");

  // The lock, announced on the gate when the caller is not the owner.
  class Access;

  ~GTracer();

  // Opens a scope: links it, and writes its entry line. True when the scope
  // reached the depth limit (W013 is due; the scope is open).
  bool Enter(GTraceModule* module, const char* format, va_list args);
  // Takes the environment's log directory and options when the tracer was
  // made without a directory and the environment now has one; true then.
  bool AdoptLateLogDirectory();
  // Closes the innermost scope; ends the file after the outermost one. The
  // tracer may be deleted on return (released).
  void Leave(GTraceModule* module, int64_t now, int64_t elapsed);
  // Enter and Leave for an inner scope that writes nothing, by the owner
  // while no other thread looks: false when they must take the lock.
  bool EnterWithoutLock(GTraceModule* module);
  bool LeaveWithoutLock(GTraceModule* module);
  bool IsOwner() const { return std::this_thread::get_id() == owner_; }

  bool OpenFile(const GTraceModule& module);
  void WriteEntryLine(GTraceModule& module, const char* format, va_list args);
  void WriteExitLine(const GTraceModule& module, int64_t now, int64_t elapsed);
  void WriteFreeLine(const GStr& text);
  GStr LinePrefix(int64_t counter, const char* mark) const;
  void Write(const GStr& text);
  void FinishFile();
  GStr HaltedName() const;
  uint16_t TextChecksum() const;
  // True when fields, texts and the texts' checksum all equal what the last
  // Seal left: an intact tracer is checked by comparing, not by hashing.
  bool MatchesSealedCopy() const;
  // Renews the backup of the fields after a change, and the texts' checksum
  // and copies when `texts_changed`; publishes options and file state. The
  // fields are hashed only when a check finds them changed (against the
  // backup's hash), so that entering and leaving a scope hash nothing.
  void Seal(bool texts_changed);

  Fields fields_{};
  GStr file_name_;
  GStr rename_target_;
  GStr pending_;
  uint16_t text_checksum_ = 0;
  // What the last Seal left, kept apart from the object.
  struct SealedCopy {
    Fields fields{};
    uint16_t text_checksum = 0;
    std::string file_name;
    std::string rename_target;
    std::string pending;
  };
  std::unique_ptr<SealedCopy> backup_;
  // The options and whether lines are written, as the last Seal left them:
  // asked on every location change and traced call, so read without the lock.
  std::atomic<int32_t> published_options_{0};
  std::atomic<bool> published_writes_lines_{false};
  std::atomic<bool> published_writes_arguments_{true};
  std::atomic<TraceEnvironment*> environment_;
  const ThreadErrorState* owner_state_;
  const std::thread::id owner_ = std::this_thread::get_id();
  GCriticalSection lock_;
  OwnerChangeGate gate_;
};
