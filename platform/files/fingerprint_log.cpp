#include "platform/files/fingerprint_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/files/file_bytes.h"
#include "platform/files/make_directories.h"
#include "platform/files/path_parts.h"

namespace platform {
namespace {

constexpr size_t kMinLinesToRewrite = 64;
constexpr std::string_view kForgotten = "-";
// Ends a line that a crash or a failed write cut short. The tab makes it
// unreadable wherever it was cut, so that no cut line reads as a record of a
// shorter name.
constexpr std::string_view kSpoilLine = "\t\n";

std::string Escaped(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// False for an escape that Escaped never writes, or a byte a name cannot hold.
bool Unescaped(std::string_view text, std::string& name) {
  name.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0' || c == '\t') return false;
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': name += '\\'; break;
      case 't': name += '\t'; break;
      case 'n': name += '\n'; break;
      default: return false;
    }
  }
  return !name.empty();
}

// "mtime_ns:size:inode", each part digits (a negative time has a sign).
bool IsFingerprint(std::string_view text) {
  int parts = 1;
  bool digit_seen = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digit_seen = true;
    } else if (c == ':' && digit_seen) {
      ++parts;
      digit_seen = false;
    } else if (!(c == '-' && i == 0)) {
      return false;
    }
  }
  return parts == 3 && digit_seen;
}

bool ReadAll(FileSystem& files, int fd, std::string& text) {
  char buffer[65536];
  while (true) {
    ssize_t got = files.Read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

FingerprintLog::FingerprintLog(std::string path, FileSystem& files) : path_(std::move(path)), files_(files) {}

bool FingerprintLog::Load() {
  records_.clear();
  lines_ = 0;
  ignored_lines_ = 0;
  open_line_ = false;
  loaded_ = false;
  if (path_.empty()) return true;
  UniqueFd fd = files_.Open(path_, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (!fd) return loaded_ = errno == ENOENT;
  std::string text;
  if (!ReadAll(files_, fd.get(), text)) return false;
  ReadLines(text);
  loaded_ = true;
  // The caller reports what was ignored; the file then holds the records only.
  if (ignored_lines_ > 0 || NeedsRewrite()) Rewrite();
  return true;
}

void FingerprintLog::ReadLines(const std::string& text) {
  std::string name;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    open_line_ = end == std::string::npos;
    if (open_line_) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lines_;
    size_t tab = line.find('\t');
    std::string_view fingerprint = line.substr(0, tab);
    bool valid = tab != std::string_view::npos && !open_line_ &&
                 (fingerprint == kForgotten || IsFingerprint(fingerprint)) && Unescaped(line.substr(tab + 1), name);
    if (!valid) {
      ++ignored_lines_;
    } else if (fingerprint == kForgotten) {
      records_.erase(name);
    } else {
      records_[name] = std::string(fingerprint);
    }
  }
}

const std::string* FingerprintLog::Find(const std::string& name) const {
  auto it = records_.find(name);
  return it == records_.end() ? nullptr : &it->second;
}

bool FingerprintLog::Set(const std::string& name, const std::string& fingerprint) {
  std::string& recorded = records_[name];
  if (recorded == fingerprint) return true;
  recorded = fingerprint;
  return Append(fingerprint + "\t" + Escaped(name) + "\n", true);
}

bool FingerprintLog::Erase(const std::string& name) {
  if (records_.erase(name) == 0) return true;
  return Append(std::string(kForgotten) + "\t" + Escaped(name) + "\n", false);
}

bool FingerprintLog::NeedsRewrite() const {
  // A file that was not read may hold records the map lacks.
  return loaded_ && lines_ >= kMinLinesToRewrite && lines_ >= 2 * records_.size();
}

bool FingerprintLog::Append(const std::string& line, bool sync) {
  if (path_.empty()) return true;
  // The map holds the change already: a file written anew holds it too.
  if (NeedsRewrite() && Rewrite()) return true;
  return AppendToFile(line, sync);
}

void FingerprintLog::CountWritten(std::string_view written) {
  if (written.empty()) return;
  if (open_line_) --lines_;
  for (char c : written) lines_ += c == '\n';
  open_line_ = written.back() != '\n';
  if (open_line_) ++lines_;
}

bool FingerprintLog::AppendToFile(const std::string& line, bool sync) {
  UniqueFd fd = files_.Open(path_, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  bool made = false;
  if (!fd && errno == ENOENT) {
    if (!MakeDirectories(DirectoryOf(path_), 0700, files_)) return false;
    fd = files_.Open(path_, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    made = true;
  }
  if (!fd) return false;
  const std::string text = open_line_ ? std::string(kSpoilLine) + line : line;
  struct stat before;
  if (!files_.FileStatus(fd.get(), before)) return false;
  if (!WriteAll(fd.get(), text, files_)) {
    int err = errno;
    struct stat after;
    const bool known = files_.FileStatus(fd.get(), after) && after.st_size >= before.st_size;
    // Not known: taken as all but the line feed, so that the next line starts anew.
    const size_t written = known ? std::min<size_t>(after.st_size - before.st_size, text.size()) : text.size() - 1;
    CountWritten(std::string_view(text).substr(0, written));
    errno = err;
    return false;
  }
  CountWritten(text);
  if (!sync) return true;
  if (!files_.Sync(fd.get())) return false;
  if (made) {
    UniqueFd dir = files_.Open(DirectoryOf(path_), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir) files_.Sync(dir.get());
  }
  return true;
}

// The live records only, in a complete new file put in place of the old one.
bool FingerprintLog::Rewrite() {
  if (!MakeDirectories(DirectoryOf(path_), 0700, files_)) return false;
  const std::string temp = path_ + ".tmp";
  UniqueFd fd = files_.Open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (!fd) return false;
  std::string text;
  for (const auto& [name, fingerprint] : records_) text += fingerprint + "\t" + Escaped(name) + "\n";
  if (!WriteAll(fd.get(), text, files_) || !files_.Sync(fd.get()) || !files_.Rename(temp, path_)) {
    int err = errno;
    files_.Unlink(temp);
    errno = err;
    return false;
  }
  lines_ = records_.size();
  open_line_ = false;
  UniqueFd dir = files_.Open(DirectoryOf(path_), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir) files_.Sync(dir.get());
  return true;
}

}  // namespace platform
