#include "service/log/service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/foundation/time/gtime.h"
#include "platform/files/file_bytes.h"
#include "platform/base/last_error.h"
#include "platform/files/path_parts.h"
#include "platform/base/unique_fd.h"
#include "service/log/linux_path.h"

ServiceLog::~ServiceLog() { Close(); }

void ServiceLog::SetFilePattern(const GStr& pattern) {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  pattern_ = LinuxPath(pattern);
  open_failure_told_ = false;
}

GStr ServiceLog::FilePattern() const {
  std::lock_guard<GCriticalSection> guard(lock_);
  return pattern_;
}

void ServiceLog::SetConsole(FILE* console) {
  std::lock_guard<GCriticalSection> guard(lock_);
  console_ = console;
}

void ServiceLog::Write(int32_t level, const GStr& message) {
  if (!IsEnabled(level)) return;
  GDateTime now;
  now.SetNow();
  GStr line = GStr::Format("[%s] %s\n", now.Format(nullptr, 3).c_str(), message.c_str());
  std::lock_guard<GCriticalSection> guard(lock_);
  if (console_) {
    fputs(line.c_str(), console_);
    fflush(console_);
  }
  if (pattern_.IsEmpty() || !OpenIfClosed()) return;
  fputs(line.c_str(), file_);
  fflush(file_);
}

void ServiceLog::WriteFormatV(int32_t level, const char* format, va_list args) {
  if (!IsEnabled(level)) return;
  Write(level, GStr::FormatV(format, args));
}

bool ServiceLog::OpenIfClosed() {
  if (file_) return true;
  GStr name = GTime().Format(pattern_);
  int fd = name.IsEmpty() ? -1 : open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd >= 0) file_ = fdopen(fd, "a");
  if (!file_) {
    const int err = errno;
    if (fd >= 0) close(fd);
    TellOpenFailure(name, err);
    fflush(nullptr);
    return false;
  }
  open_failure_told_ = false;
  return true;
}

void ServiceLog::TellOpenFailure(const GStr& name, int err) {
  if (open_failure_told_) return;
  open_failure_told_ = true;
  // Not through Write: that would try the file again. Standard error reaches
  // the journal when the service runs under systemd.
  FILE* out = console_ ? console_ : stderr;
  fprintf(out, "Cannot open log file '%s': %s\n", LogSafe(name).c_str(),
          GetErrorText(platform::Win32ErrorFromErrno(err)).c_str());
  fflush(out);
}

void ServiceLog::Close() {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
}

GStr ServiceLog::CurrentFileName() const {
  GStr pattern = FilePattern();
  return pattern.IsEmpty() ? GStr() : GTime().Format(pattern);
}

void ServiceLog::CopyTo(const GStr& directory) {
  Close();
  GStr source = CurrentFileName();
  if (source.IsEmpty()) return;
  GStr target = LinuxPath(directory);
  if (!target.IsEmpty() && target[target.GetLength() - 1] != '/') target += '/';
  target += GStr(platform::BaseNameOf(source.str()));
  platform::UniqueFd from(open(source, O_RDONLY | O_CLOEXEC));
  if (!from) return;
  // Truncating the target first would wipe the log when the target is the log itself.
  struct stat source_stat{}, target_stat{};
  if (fstat(from.get(), &source_stat) == 0 && stat(target, &target_stat) == 0 &&
      source_stat.st_dev == target_stat.st_dev && source_stat.st_ino == target_stat.st_ino) {
    return;
  }
  platform::UniqueFd to(open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
  if (!to) return;
  platform::CopyAll(from.get(), to.get());
}

ServiceLog& TheServiceLog() {
  static ServiceLog log;
  return log;
}

void write_log_message(ServiceLogLevel level, const char* format, ...) {
  ServiceLog& log = TheServiceLog();
  if (!log.IsEnabled(level)) return;
  va_list args;
  va_start(args, format);
  log.WriteFormatV(level, format, args);
  va_end(args);
}

void close_logfile() { TheServiceLog().Close(); }

void copy_logfile(const GStr& directory) { TheServiceLog().CopyTo(directory); }
