/*
 * Scans the log directory once, in name order, and sorts its trace files by suffix and lock.
 * Finished ones are only checked for age; unfinished ones are locked, copied into the error log
 * and deleted. The lock taken on the descriptor is held through copy and deletion, and closing the
 * descriptor frees it. A CrashLog object opens the error log on first need and closes it, with the
 * end line, on every way out of the scan.
 */
#include "engine/core/trace/crash_trace_recovery.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/time/gtime.h"
#include "platform/base/last_error.h"
#include "platform/files/dir_enum.h"
#include "platform/text/codepage.h"
#include "platform/time/clock.h"

namespace {

constexpr int64_t kKeepFinishedSeconds = 7 * 24 * 3600;
constexpr long kLargeTrace = 150 * 1024;
constexpr long kTailBytes = 100 * 1024;
constexpr int kHeadLines = 50;
constexpr int kLinePiece = 255;

bool HasPrefixNoCase(const std::string& name, const char* prefix) {
  const size_t length = strlen(prefix);
  return name.size() >= length && strncasecmp(name.c_str(), prefix, length) == 0;
}

bool HasSuffixNoCase(const std::string& name, const char* suffix) {
  const size_t length = strlen(suffix);
  return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

std::vector<std::string> TraceNames(const std::string& directory) {
  std::vector<std::string> names;
  platform::ListDirectory(directory.c_str(), [&](std::string_view name, bool is_directory) {
    std::string text(name);
    if (!is_directory && HasPrefixNoCase(text, "tmp_")) names.push_back(std::move(text));
  });
  std::sort(names.begin(), names.end());
  return names;
}

// Copies up to `lines` lines, each read as pieces of at most 255 characters.
void CopyLines(FILE* from, FILE* to, int lines) {
  char piece[kLinePiece + 1];
  // A long line uses up several of the counted pieces: one of 600 characters takes three. Fifty
  // pieces are at most 12,750 bytes, so the head cannot reach into the last 100 kB of a file over
  // 150 kB.
  for (int i = 0; i < lines && fgets(piece, sizeof piece, from); ++i) fputs(piece, to);
}

void CopyRest(FILE* from, FILE* to) {
  char block[8192];
  size_t got;
  while ((got = fread(block, 1, sizeof block, from)) > 0) fwrite(block, 1, got, to);
}

void CopyTrace(FILE* trace, long size, FILE* log) {
  if (size > kLargeTrace) {
    CopyLines(trace, log, kHeadLines);
    fputs("\n... large tracefile!! Skipping to last 100kB:\n", log);
    fseek(trace, -kTailBytes, SEEK_END);
    int ch;
    // The seek may land inside a line; its remainder is thrown away.
    while ((ch = getc(trace)) != EOF && ch != '\n') {
    }
  }
  CopyRest(trace, log);
}

class CrashLog {
 public:
  ~CrashLog() {
    // Never opened: no end line and nothing to close.
    if (!log_) return;
    fputs("============== End of crash recovery log ==============\n\n", log_);
    fflush(log_);
    GLog::CloseErrorLog();
  }
  // The error log, opened with its heading before the first copy; null when
  // there is none.
  FILE* Get() {
    // Opened lazily, so a start without unfinished traces writes no heading.
    if (!log_ && (log_ = GLog::OpenErrorLog())) {
      fputs("\n=========== Previous Program Crash Detected ===========\n", log_);
    }
    return log_;
  }

 private:
  FILE* log_ = nullptr;
};

}  // namespace

void RecoverCrashTraces(const GStr& log_directory) {
  if (log_directory.IsEmpty()) return;
  const std::string directory = platform::Cp1252ToUtf8(log_directory.view());
  const int64_t limit = platform::CurrentClock().NowSeconds() - kKeepFinishedSeconds;
  CrashLog crash_log;
  for (const std::string& name : TraceNames(directory)) {
    const std::string path = directory + "/" + name;
    struct stat info;
    // lstat does not follow links, so a symbolic link is not a regular file and is skipped.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (!HasSuffixNoCase(name, ".trc")) {
      if (info.st_mtime < limit) unlink(path.c_str());
      continue;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Non-blocking: a held lock must not stall the start.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a live tracer writes it
      close(fd);
      continue;
    }
    FILE* log = crash_log.Get();
    // Without an error log the scan stops before this trace is touched, so it stays on disk.
    if (!log) {
      close(fd);
      return;
    }
    FILE* trace = fdopen(fd, "r");
    if (!trace) {
      // The error is saved first, before another call can change errno.
      platform::SetLastErrorFromErrno(errno);
      fprintf(log, "--- Cannot read tracefile %s: %s ---\n", name.c_str(), GetLastErrorText().c_str());
      close(fd);
      continue;
    }
    fprintf(log, "--- Tracefile %s dated %s: ---\n", name.c_str(),
            GTime(info.st_mtime).Format("%Y-%m-%d %H:%M:%S").c_str());
    CopyTrace(trace, static_cast<long>(info.st_size), log);
    unlink(path.c_str());  // still locked: no other process takes it meanwhile
    // Closes the descriptor under the stream too, so there is no separate close(fd).
    fclose(trace);
  }
}
