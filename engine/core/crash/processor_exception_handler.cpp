/*
 * Catches the fault signals, reports them and lets the process end. Installs and removes are
 * counted under a mutex, while UpdateProcessorExceptionLog prepares the log path and zone offset
 * in one of two slots and publishes its index, so that the handler reads them without locking. On
 * a fault the handler formats the report in a buffer on its own stack, writes it out, runs the
 * flush under an alarm and returns into the fault. Until the first update the path is empty and
 * reports go to standard error only.
 */
#include "engine/core/crash/processor_exception_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/crash/processor_exception.h"
#include "engine/core/crash/processor_exception_report.h"
#include "engine/core/crash/signal_safe_text.h"
#include "engine/foundation/errors/glog.h"
#include "platform/process/core_dump.h"
#include "platform/text/codepage.h"
#include "platform/threads/thread_id.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr unsigned kFlushLimitSeconds = 2;
// The handler's frames, the report buffer and the flush function all have to fit in this.
constexpr size_t kAlternateStackSize = 128 * 1024;
constexpr size_t kMaxPath = 4096;

// Where the report goes. Two copies, so that an update never changes the one
// a handler may be reading: the update fills the other and then publishes it.
struct LogTarget {
  char path[kMaxPath];
  int64_t utc_offset_seconds;
};

struct HandlerState {
  std::mutex change;  // installs, removes and updates; never taken by the handler
  int installs = 0;
  struct sigaction previous[std::size(kFaultSignals)] = {};
  LogTarget targets[2] = {};
  std::atomic<int> current_target{0};
  std::atomic<void (*)()> flush_traces{nullptr};
  std::atomic<int> fault_signal{0};
};

// Built at the first call, which InstallProcessorExceptionHandlers makes before it sets a handler,
// so construction never happens inside one.
HandlerState& State() {
  static HandlerState state;
  return state;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    // Any other failure drops the rest, as there is nowhere left to report it; a short write goes
    // round the loop with what remains.
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void WriteToErrorLog(const SignalSafeText& report) {
  const LogTarget& target = State().targets[State().current_target.load()];
  if (target.path[0] != '\0') {
    // O_APPEND puts each write at the file's current end, so lines added by other writers are not
    // overwritten.
    const int fd = open(target.path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      WriteAll(fd, report.c_str(), report.size());
      close(fd);
    }
  }
  WriteAll(STDERR_FILENO, report.c_str(), report.size());
}

// The signal's default action, now, on this thread.
void EndWithSignal(int signal) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // The kernel blocks a signal while its handler runs; without this the raise would stay pending
  // until the handler returned.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

// The flush took too long: end the process without it.
void OnFlushTimeout(int) { EndWithSignal(State().fault_signal.load()); }

void OnProcessorException(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  HandlerState& state = State();
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t micros = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  SignalSafeText report;
  FormatProcessorExceptionReport(report, DescribeProcessorException(signal, *info, context), signal,
                                 platform::CurrentThreadId(), micros,
                                 state.targets[state.current_target.load()].utc_offset_seconds,
                                 platform::CoreDumpOnFault());
  WriteToErrorLog(report);

  if (void (*flush)() = state.flush_traces.load()) {
    // Stored before the alarm is set, because OnFlushTimeout reads it to end the process with the
    // original signal rather than SIGALRM.
    state.fault_signal.store(signal);
    struct sigaction watchdog = {};
    watchdog.sa_handler = OnFlushTimeout;
    sigaction(SIGALRM, &watchdog, nullptr);
    alarm(kFlushLimitSeconds);
    flush();
    alarm(0);
  }
  // The handler was reset to the default on entry: a fault recurs when the
  // instruction runs again and ends the process (with a core dump where the
  // report says so). A signal
  // sent by another process does not recur, so it is raised again.
  if (info->si_code <= 0) EndWithSignal(signal);
  errno = saved_errno;
}

struct AlternateStack {
  // Runs at thread exit. The kernel must let go of the stack before the memory is freed, and the
  // member is destroyed only after this body.
  ~AlternateStack() {
    if (!memory) return;
    stack_t disable = {};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
  }
  std::unique_ptr<char[]> memory;
};

}  // namespace

void InstallProcessorExceptionHandlers(void (*flush_traces)()) {
  HandlerState& state = State();
  std::lock_guard<std::mutex> guard(state.change);
  // Stored ahead of the count test so that a later install replaces it too, and before the first
  // install makes the handler reachable.
  state.flush_traces.store(flush_traces);
  if (state.installs++ > 0) return;
  struct sigaction action = {};
  action.sa_sigaction = OnProcessorException;
  // The handler's return relies on SA_RESETHAND: without it the repeated instruction would enter
  // the handler again and again. SA_ONSTACK matters only on threads that have an alternate stack.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) sigaction(kFaultSignals[i], &action, &state.previous[i]);
}

void RemoveProcessorExceptionHandlers() {
  HandlerState& state = State();
  std::lock_guard<std::mutex> guard(state.change);
  // A remove without an install is ignored. After two installs the first remove only lowers the
  // count to 1, and the second restores the actions.
  if (state.installs == 0 || --state.installs > 0) return;
  state.flush_traces.store(nullptr);
  for (size_t i = 0; i < std::size(kFaultSignals); ++i) sigaction(kFaultSignals[i], &state.previous[i], nullptr);
}

void UpdateProcessorExceptionLog() {
  const std::string path = platform::Cp1252ToUtf8(GLog::ErrorLogFileName().view());
  const time_t now = time(nullptr);
  tm local = {};
  localtime_r(&now, &local);
  HandlerState& state = State();
  std::lock_guard<std::mutex> guard(state.change);
  // Updates alternate between slots 0 and 1; the mutex keeps two of them from filling the same
  // one.
  const int next = 1 - state.current_target.load();
  LogTarget& target = state.targets[next];
  // The copy includes the NUL, so 4095 bytes still fit. A longer path leaves the slot empty rather
  // than naming a wrong file.
  if (path.size() < kMaxPath) {
    memcpy(target.path, path.c_str(), path.size() + 1);
  } else {
    target.path[0] = '\0';
  }
  target.utc_offset_seconds = local.tm_gmtoff;
  state.current_target.store(next);
}

void UseAlternateSignalStack() {
  thread_local AlternateStack stack;
  if (stack.memory) return;
  stack_t current = {};
  // A stack set up elsewhere is kept; memory then stays empty, so the destructor does not disable
  // it.
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  auto memory = std::make_unique<char[]>(kAlternateStackSize);
  stack_t wanted = {};
  wanted.ss_sp = memory.get();
  wanted.ss_size = kAlternateStackSize;
  // Ownership passes to the thread only on success; otherwise the block is freed on return.
  if (sigaltstack(&wanted, nullptr) == 0) stack.memory = std::move(memory);
}
