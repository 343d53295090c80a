/*
 * Reads processor time in milliseconds from two sources: getrusage for the calling thread, unless
 * an installed reader takes its place, and the task's stat file under /proc for a thread given by
 * id. The installed reader has no effect on the second path. Both system paths give zero times
 * when a reading fails.
 */
#include "platform/threads/thread_times.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::atomic<ThreadTimesReader> installed_reader{nullptr};
std::atomic<uint64_t> reader_generation{0};

double Milliseconds(const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; }

// The stat line of a task: "pid (comm) state ppid ..."; comm may hold blanks
// and parentheses, so the fields are counted from the last ')'.
bool ReadTaskStat(unsigned long thread_id, char* line, size_t size) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%lu/stat", thread_id);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One byte is held back for the terminator that strrchr and sscanf need.
  const ssize_t got = ::read(fd, line, size - 1);
  ::close(fd);
  if (got <= 0) return false;
  line[got] = '\0';
  return true;
}

}  // namespace

void SetThreadTimesReader(ThreadTimesReader reader) noexcept {
  installed_reader.store(reader);
  // Counts up even when the same reader is installed again or null is set.
  reader_generation.fetch_add(1);
}

uint64_t ThreadTimesReaderGeneration() noexcept { return reader_generation.load(std::memory_order_relaxed); }

ThreadTimes CurrentThreadTimes() noexcept {
  if (const ThreadTimesReader reader = installed_reader.load()) return reader();
  rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return {};
  return {Milliseconds(usage.ru_stime), Milliseconds(usage.ru_utime)};
}

ThreadTimes ThreadTimesOf(unsigned long thread_id) noexcept {
  char line[1024];
  if (!ReadTaskStat(thread_id, line, sizeof line)) return {};
  const char* after_name = std::strrchr(line, ')');
  if (after_name == nullptr) return {};
  // After the name: state (field 3) up to minflt ... then utime (14), stime (15).
  unsigned long long user_ticks = 0;
  unsigned long long kernel_ticks = 0;
  // The eleven starred fields are 3 to 13; they are not counted in the result, so 2 means both
  // times were read.
  if (std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user_ticks,
                  &kernel_ticks) != 2) {
    return {};
  }
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) return {};
  // At 100 ticks a second a tick is 10 ms, so 250 ticks give 2500 ms.
  const double ms_per_tick = 1000.0 / static_cast<double>(ticks_per_second);
  return {static_cast<double>(kernel_ticks) * ms_per_tick, static_cast<double>(user_ticks) * ms_per_tick};
}

}  // namespace platform
