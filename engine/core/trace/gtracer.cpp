/*
 * Keeps the stack of traced scopes of one thread and writes the trace file that spans its
 * outermost scope. Enter links a scope, opens the file at level 1 and writes the entry line; Leave
 * writes the exit line, unlinks the scope and, at level 0, lets FinishFile append the pending
 * text, rename and close. Fields and texts change under Access or, for silent inner scopes, in a
 * free change on the gate. Each such change must end in Seal, or the next CheckSanity takes it for
 * corruption.
 */
#include "engine/core/trace/gtracer.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/memory_corruption.h"
#include "engine/core/trace/trace_file_names.h"
#include "engine/core/trace/trace_masking.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/system/open_shared_file.h"
#include "engine/foundation/text/memory_scan.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/text/codepage.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"
#include "platform/time/deadline.h"

namespace {

constexpr int kFileBufferSize = 8192;
constexpr uint32_t kFlushWaitMs = 100;

int64_t Counter() { return platform::CurrentClock().MonotonicNanos(); }

// Converted to double before multiplying, so fractions survive: 2,500,000 ns give 2.5 ms.
double Milliseconds(int64_t ticks) { return static_cast<double>(ticks) * 1000.0 / platform::kNanosPerSecond; }

std::string FileSystemName(const GStr& name) { return platform::Cp1252ToUtf8(name.view()); }

uint16_t TextHash(const GStr& text) { return HashMemory16(text.c_str(), text.GetLength()); }

}  // namespace

// Holds the lock for a block. A thread other than the owner also announces itself, which sends the
// owner's EnterWithoutLock and LeaveWithoutLock to the lock. Accesses nest: GetStackDump holds one
// while ReadBack takes another, so one thread must be able to take lock and gate twice.
class GTracer::Access {
 public:
  // Within `timeout_ms` or not at all (Held tells); without a limit, always.
  explicit Access(GTracer& tracer, uint32_t timeout_ms = platform::kInfinite)
      : tracer_(tracer), other_(!tracer.IsOwner()) {
    // Set before the wait for the lock, so that both waits share one limit: if the lock takes 70
    // of 100 ms, the gate has 30 left.
    const platform::Deadline deadline(timeout_ms);
    if (!tracer_.lock_.TryLockFor(timeout_ms)) return;
    if (other_ && !tracer_.gate_.Announce(deadline)) {
      // The destructor does nothing while held_ is false, so the lock has to be given back here.
      tracer_.lock_.unlock();
      return;
    }
    held_ = true;
  }
  ~Access() {
    if (!held_) return;
    // Withdrawn before unlocking, so that the announcement does not outlive the lock it belongs
    // to.
    if (other_) tracer_.gate_.Withdraw();
    tracer_.lock_.unlock();
  }
  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;

  bool Held() const { return held_; }

 private:
  GTracer& tracer_;
  const bool other_;
  bool held_ = false;
};

GTracer::GTracer(TraceEnvironment* environment, const ThreadErrorState* owner_state)
    : backup_(std::make_unique<SealedCopy>()), environment_(environment), owner_state_(owner_state) {
  fields_.thread_id = platform::CurrentThreadId();
  if (environment) {
    const GStr directory = environment->GetLogDirectory();
    if (!directory.IsEmpty()) file_name_ = TraceFileName(directory, fields_.thread_id);
    fields_.options = environment->GetTraceOptions();
  }
  // The first seal fills the backup; until then it holds empty fields and no check could pass.
  Seal(true);
}

GTracer::~GTracer() {
  if (fields_.file) fclose(fields_.file);  // only when the owner let go inside a scope
  // FinishFile has already moved the name to the next digit: after a trace with digit 3 this
  // removes the ".old" file of digit 4, if there is one.
  if (!file_name_.IsEmpty()) unlink(FileSystemName(WithExtension(file_name_, "old")).c_str());
}

void GTracer::Release() {
  bool unused;
  {
    const Access access(*this);
    CheckSanity();
    fields_.released = 1;
    Seal(false);
    // Read under the lock but acted on after the block, because Access still unlocks a member of
    // this object at its end. With a scope open, the released flag leaves the deletion to Leave.
    unused = fields_.level == 0;
  }
  if (unused) delete this;
}

void GTracer::Detach() { environment_.store(nullptr); }

void GTracer::SetOptions(int32_t options) {
  const Access access(*this);
  // Checked before the change: Seal copies the fields as they are, so damage would otherwise enter
  // the backup and go unnoticed.
  CheckSanity();
  fields_.options = options;
  Seal(false);
}

int32_t GTracer::GetOptions() { return published_options_.load(std::memory_order_acquire); }

// A tracer made before its application knew the log directory (the thread
// of the start-up is attached before the settings load) takes the directory,
// and the options with it, when its next outermost scope begins.
bool GTracer::AdoptLateLogDirectory() {
  TraceEnvironment* environment = environment_.load();
  if (!file_name_.IsEmpty() || environment == nullptr) return false;
  const GStr directory = environment->GetLogDirectory();
  if (directory.IsEmpty()) return false;
  file_name_ = TraceFileName(directory, fields_.thread_id);
  fields_.options = environment->GetTraceOptions();
  return true;
}

bool GTracer::Enter(GTraceModule* module, const char* format, va_list args) {
  if (EnterWithoutLock(module)) return false;
  const Access access(*this);
  CheckSanity();
  // Limited to level 0, so the name cannot change under an open file. The result goes to Seal,
  // since a new file name needs a new text checksum.
  const bool adopted = fields_.level == 0 && AdoptLateLogDirectory();
  module->fields_.previous = fields_.top;
  fields_.top = module;
  module->fields_.level = ++fields_.level;
  bool too_deep = false;
  if (!file_name_.IsEmpty() && fields_.options != 0) {
    // Taken before OpenFile, which copies it as the zero point of all times in the file.
    if (fields_.options & kTraceDurations) module->fields_.start = Counter();
    if (fields_.level == 1) fields_.error = 0;
    // Only level 1 tries to open. If that fails, inner scopes find no file and write nothing, but
    // they stay linked for the stack dump.
    if (fields_.level > 1 || OpenFile(*module)) {
      if ((fields_.options & kTraceScopes) && fields_.file) {
        WriteEntryLine(*module, format, args);
        // Leave writes an exit line only for a scope marked here, so a change of options in
        // between leaves no exit without an entry.
        module->fields_.written = 1;
      }
      // The error flag also serves as a latch: scope 128 sets it and returns true, scope 129 finds
      // it set and returns false. It makes the file end in ".err" as well.
      if ((fields_.options & kTraceScopes) && fields_.level >= kMaxDepth && !fields_.error) {
        fields_.error = 1;
        too_deep = true;
      }
    }
  }
  Seal(adopted);
  return too_deep;
}

void GTracer::Leave(GTraceModule* module, int64_t now, int64_t elapsed) {
  if (LeaveWithoutLock(module)) return;
  bool outermost_ended;
  bool released;
  {
    const Access access(*this);
    CheckSanity();
    fields_.top = module->fields_.previous;
    // Written before the level drops, so that the exit line is indented like its entry line.
    if (fields_.file && module->fields_.written) WriteExitLine(*module, now, elapsed);
    // The list decides, not the count: with no scope below, the level is 0 whatever it was before.
    fields_.level = fields_.top ? static_cast<int16_t>(fields_.level - 1) : 0;
    const bool finishing = fields_.level == 0 && fields_.file;
    if (finishing) FinishFile();
    // FinishFile changes the file name and empties the other texts, so their checksum and copies
    // are renewed too.
    Seal(finishing);
    outermost_ended = fields_.level == 0;
    released = fields_.released;
  }
  if (!outermost_ended) return;
  if (released) {
    delete this;
    return;
  }
  if (TraceEnvironment* environment = environment_.load()) {
    const int32_t options = environment->GetTraceOptions();
    // Done with no scope open, so the new options apply to a whole trace. This also drops a
    // kTraceUnbuffered set by FlushUnbuffered or SetUnbuffered when the environment's options lack
    // it.
    if (options != GetOptions()) SetOptions(options);
  }
}

// Most scopes are inner ones of a trace that writes nothing: entering and
// leaving them only links the scope, which the owner does without the lock.
bool GTracer::EnterWithoutLock(GTraceModule* module) {
  if (!IsOwner() || !gate_.TryBeginFreeChange()) return false;
  const bool writes = !file_name_.IsEmpty() && fields_.options != 0;
  // The outermost scope is left to the locked path, which may adopt a directory or open the file.
  // A mismatch with the copy also ends here as false, so that CheckSanity under the lock can
  // report it.
  const bool inner = fields_.level > 0 && !writes && MatchesSealedCopy();
  if (inner) {
    module->fields_.previous = fields_.top;
    fields_.top = module;
    module->fields_.level = ++fields_.level;
    Seal(false);
  }
  gate_.EndFreeChange();
  return inner;
}

bool GTracer::LeaveWithoutLock(GTraceModule* module) {
  if (!IsOwner() || !gate_.TryBeginFreeChange()) return false;
  // Tests the open file, not the options: while one is open, an exit line may be due. Going from
  // level 2 to 1 is possible here, from 1 to 0 is not.
  const bool inner = fields_.level > 1 && module->fields_.previous && !fields_.file && MatchesSealedCopy();
  if (inner) {
    fields_.top = module->fields_.previous;
    --fields_.level;
    Seal(false);
  }
  gate_.EndFreeChange();
  return inner;
}

bool GTracer::OpenFile(const GTraceModule& module) {
  // "w+" empties an earlier file of this name and allows reading, which ReadBack needs.
  FILE* file = OpenSharedFile(file_name_, "w+");
  if (!file) {
    // Saved at once, because the calls that build the message may overwrite errno.
    const int error = errno;
    if (++fields_.open_failures == 1) {
      GLog::AppendError(GStr::Format("Unable to open tracefile %s: %s\n\twhen tracing from module %s",
                                     file_name_.c_str(), strerror(error), module.fields_.name));
    }
    return false;
  }
  // Held until the file is closed: the crash recovery skips a locked trace.
  flock(fileno(file), LOCK_EX | LOCK_NB);
  // setvbuf has to come before the first output on the stream.
  if (fields_.options & kTraceUnbuffered) {
    setvbuf(file, nullptr, _IONBF, 0);
  } else {
    setvbuf(file, nullptr, _IOFBF, kFileBufferSize);
  }
  fields_.file = file;
  fields_.position = 0;
  fields_.outermost_start = module.fields_.start;
  return true;
}

GStr GTracer::LinePrefix(int64_t counter, const char* mark) const {
  GStr prefix;
  if (fields_.options & kTraceDurations) {
    if (counter == 0) counter = Counter();
    prefix.AppendFormat("%4.0lf:", Milliseconds(counter - fields_.outermost_start));
  }
  // The width right-aligns the mark: "+" at level 3 becomes two blanks and "+", while the empty
  // mark of a free line becomes three blanks.
  prefix.AppendFormat("%*s", fields_.level, mark);
  return prefix;
}

void GTracer::WriteEntryLine(GTraceModule& module, const char* format, va_list args) {
  Write(LinePrefix(module.fields_.start, "+") + module.fields_.name);
  if ((fields_.options & kTraceArguments) && format) {
    const GStr arguments = "(" + MaskTraceSecrets(GStr::FormatV(format, args)) + ")";
    // Noted before the write moves the position, with the length after masking, so GetStackDump
    // can fetch the text from the file. At level 1 without durations, "+Run" fills bytes 0 to 3,
    // so "(a=1)" has position 4 and length 5.
    module.fields_.arg_position = fields_.position;
    module.fields_.arg_length = arguments.GetLength();
    Write(arguments);
  }
  Write("\n");
}

void GTracer::WriteExitLine(const GTraceModule& module, int64_t now, int64_t elapsed) {
  GStr line = LinePrefix(now, "-") + module.fields_.name;
  if (fields_.options & kTraceDurations) line.AppendFormat(" - duration %0.2lf ms", Milliseconds(elapsed));
  // After Release the owner's error state is no longer read here, since nothing in the tracer
  // keeps it alive.
  if (!fields_.released && owner_state_ && owner_state_->exceptions_in_flight > 0) {
    line += " -- Throwing " + owner_state_->exception_description;
  }
  Write(line + "\n");
}

void GTracer::WriteFreeLine(const GStr& text) { Write(LinePrefix(0, "") + MaskTraceSecrets(text) + "\n"); }

// Needs an open file, and a Seal afterwards because the position moves.
void GTracer::Write(const GStr& text) {
  fwrite(text.c_str(), 1, text.GetLength(), fields_.file);
  fields_.position += text.GetLength();
  if (fields_.options & kTraceUnbuffered) fflush(fields_.file);
}

void GTracer::FinishFile() {
  if (!pending_.IsEmpty()) {
    Write("\n\n" + MaskTraceSecrets(pending_));
    pending_.Empty();
  }
  const bool flushed = fflush(fields_.file) == 0;
  const int flush_error = errno;
  TraceEnvironment* environment = environment_.load();
  // The halted name replaces one asked for by Rename; the ".err" or ".old" ending is chosen only
  // when neither is set.
  if (environment && environment->IsHalted()) rename_target_ = HaltedName();
  if (rename_target_.IsEmpty()) rename_target_ = WithExtension(file_name_, fields_.error ? "err" : "old");
  // Renamed while still open and locked, so it is never seen unlocked as ".trc".
  const GStr target = FreeRenameTarget(rename_target_);
  if (rename(FileSystemName(file_name_).c_str(), FileSystemName(target).c_str()) != 0) {
    GLog::AppendError(GStr::Format("Unable to rename tracefile from %s to %s: %s", file_name_.c_str(),
                                   target.c_str(), strerror(errno)));
  }
  // fclose stands first in the condition, so the file is closed even when the flush failed; the
  // message then gives the flush's own error.
  if (fclose(fields_.file) != 0 || !flushed) {
    GLog::AppendError(
        GStr::Format("Unable to close tracefile %s: %s", file_name_.c_str(), strerror(flushed ? errno : flush_error)));
  }
  fields_.file = nullptr;
  rename_target_.Empty();
  // Runs from 9 back to 0, and advances even when the rename failed.
  fields_.digit = (fields_.digit + 1) % 10;
  SetRotationDigit(file_name_, fields_.digit);
}

GStr GTracer::HaltedName() const {
  GDateTime now;
  now.SetNow();
  const GStr name = GStr::Format("halted_%s_%lX.err", now.Format("CCYYMMDD_hhmmss_fff").c_str(),
                                 static_cast<unsigned long>(fields_.thread_id));
  return JoinLogPath(DirectoryOf(file_name_), name);
}

void GTracer::WriteLine(const GStr& text) {
  if (!WritesLines()) return;
  const Access access(*this);
  // Asked again under the lock, as the file may have been closed since the quick look above.
  if (fields_.file && (fields_.options & kTraceLines)) {
    WriteFreeLine(text);
    Seal(false);
  }
}

bool GTracer::WritesLines() { return published_writes_lines_.load(std::memory_order_acquire); }

bool GTracer::WritesScopeArguments() { return published_writes_arguments_.load(std::memory_order_acquire); }

void GTracer::PrintfV(const char* format, va_list args) {
  const Access access(*this);
  if (fields_.file && (fields_.options & kTracePrintf)) {
    WriteFreeLine(GStr::FormatV(format, args));
    Seal(false);
  }
}

void GTracer::AppendText(const GStr& text) {
  const Access access(*this);
  // Only gathered here; FinishFile masks and writes it. Text added while no file is open waits for
  // the next file that finishes.
  pending_ += text;
  Seal(true);
}

void GTracer::MarkError() {
  const Access access(*this);
  fields_.error = 1;
  Seal(false);
}

void GTracer::Rename(const char* name) {
  const bool named = name && *name;
  // Checked before anything changes, so a refused name leaves an earlier one in force.
  if (named && !IsPlainFileName(name)) {
    refptr<GErrMsg> error = new GErrMsg('S', 33);
    error->SetAttr("abspath", name);
    throw new GFuncExc(error);
  }
  const Access access(*this);
  rename_target_.Empty();
  if (named && !file_name_.IsEmpty()) rename_target_ = JoinLogPath(DirectoryOf(file_name_), name);
  Seal(true);
}

void GTracer::Flush() {
  const Access access(*this);
  if (fields_.file) fflush(fields_.file);
}

void GTracer::FlushUnbuffered() {
  const Access access(*this, kFlushWaitMs);
  if (!access.Held()) return;
  // Set before the flush, so that every later Write flushes by itself.
  fields_.options |= kTraceUnbuffered;
  Seal(false);
  if (fields_.file) fflush(fields_.file);
}

void GTracer::SetUnbuffered(bool on) {
  const Access access(*this);
  fields_.options = on ? fields_.options | kTraceUnbuffered : fields_.options & ~kTraceUnbuffered;
  Seal(false);
  if (on && fields_.file) fflush(fields_.file);
}

GStr GTracer::ReadBack(int64_t position, int length) {
  const Access access(*this);
  if (!fields_.file || length <= 0) return GStr();
  // pread goes past the stdio buffer and sees only flushed bytes. It leaves the file offset alone,
  // so writing goes on at the end.
  fflush(fields_.file);
  GStr text;
  const ssize_t got = pread(fileno(fields_.file), text.GetBufferSetLength(length), length, position);
  text.ReleaseBuffer(got > 0 ? static_cast<int>(got) : 0);
  return text;
}

GStr GTracer::GetStackDump() {
  const Access access(*this);
  if (!fields_.top) return GStr();
  GStr dump = "Internal stack dump follows:\n";
  // Counts down along the links: three open scopes must carry levels 3, 2, 1. At the first
  // mismatch the remaining links are not followed.
  int expected = fields_.level;
  for (const GTraceModule* module = fields_.top; module; module = module->fields_.previous, --expected) {
    if (module->fields_.level != expected) {
      const GStr corruption = GStr::Format("\t### - stack corruption found: got level %d when expecting level %d\n",
                                           module->fields_.level, expected);
      GLog::AppendError(corruption);
      dump += corruption;
      break;
    }
    dump += "\t";
    dump += module->fields_.name;
    if (module->fields_.arg_length > 0) dump += ReadBack(module->fields_.arg_position, module->fields_.arg_length);
    dump += "\n";
  }
  return dump + "-----------(end)------------\n";
}

void GTracer::CheckSanity() {
  if (MatchesSealedCopy()) return;
  if (HashMemory16(&fields_, sizeof fields_) != HashMemory16(&backup_->fields, sizeof fields_)) {
    RaiseMemoryCorruption("tracer object", this, &fields_, &backup_->fields, sizeof fields_, owner_state_);
  }
  if (TextChecksum() != text_checksum_) {
    // No backup is passed, because the hashes of the fields agreed and the damage lies in the
    // texts.
    RaiseMemoryCorruption("members of tracer object", this, &fields_, nullptr, sizeof fields_, owner_state_);
  }
  // Different bytes can share a 16-bit hash; the direct comparison catches fields that the first
  // test let pass.
  if (memcmp(&fields_, &backup_->fields, sizeof fields_) != 0) {
    RaiseMemoryCorruption("members of tracer object", this, &fields_, &backup_->fields, sizeof fields_, owner_state_);
  }
}

bool GTracer::MatchesSealedCopy() const {
  const SealedCopy& copy = *backup_;
  return memcmp(&fields_, &copy.fields, sizeof fields_) == 0 && text_checksum_ == copy.text_checksum &&
         file_name_.view() == copy.file_name && rename_target_.view() == copy.rename_target &&
         pending_.view() == copy.pending;
}

GStr GTracer::GetFileName() {
  const Access access(*this);
  return file_name_;
}

int GTracer::GetLevel() {
  const Access access(*this);
  return fields_.level;
}

uint16_t GTracer::TextChecksum() const {
  return TextHash(file_name_) ^ TextHash(rename_target_) ^ TextHash(pending_);
}

// Call it after the last change and before lock or gate is let go. With false after a text change,
// the next check would find the old checksum and copies.
void GTracer::Seal(bool texts_changed) {
  backup_->fields = fields_;
  if (texts_changed) {
    text_checksum_ = TextChecksum();
    backup_->text_checksum = text_checksum_;
    backup_->file_name = file_name_.view();
    backup_->rename_target = rename_target_.view();
    backup_->pending = pending_.view();
  }
  published_options_.store(fields_.options, std::memory_order_release);
  published_writes_lines_.store(fields_.file && (fields_.options & kTraceLines), std::memory_order_release);
  constexpr int32_t kScopeArguments = kTraceScopes | kTraceArguments;
  // True without a file name, because arguments are asked for before Enter adopts a late
  // directory; a no would lose those of the first scope written.
  published_writes_arguments_.store(file_name_.IsEmpty() || (fields_.options & kScopeArguments) == kScopeArguments,
                                    std::memory_order_release);
}
