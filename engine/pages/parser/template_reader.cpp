/*
 * Hands out a template one character at a time from a line buffer and refills it from the file
 * when it runs out. A refill notes the file offset, appends a line, joins and cuts a line that
 * opens with a z-tag, then strips blanks if asked. Cuts at the front only move the read position,
 * so GetPosition keeps counting from the buffer's start.
 */
#include "engine/pages/parser/template_reader.h"

#include <cerrno>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/pages/parts/part_parser.h"
#include "platform/base/last_error.h"

namespace {

constexpr size_t kFirstCapacity = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsTag(char c) { return c == 'z' || c == 'Z' || c == '@'; }

}  // namespace

TemplateReader::TemplateReader(GPageTree& tree, FILE* file, bool strip_whitespace)
    : tree_(tree), file_(file), strip_whitespace_(strip_whitespace) {
  buffer_.reserve(kFirstCapacity);
  tree_.SetCurrentLine(1);
}

int TemplateReader::ReadChar(int mode) {
  if (read_position_ >= buffer_.size() && !Refill(mode)) return -1;
  const auto c = static_cast<unsigned char>(buffer_[read_position_++]);
  if (c == '\n') tree_.SetCurrentLine(tree_.GetCurrentLine() + 1);
  if (pending_lines_ > 0 && GetPosition() >= pending_offset_) {
    tree_.SetCurrentLine(tree_.GetCurrentLine() + pending_lines_);
    pending_lines_ = 0;
  }
  return c;
}

bool TemplateReader::Refill(int mode) {
  while (open_) {
    buffer_.clear();
    read_position_ = 0;
    buffer_offset_ = ftell(file_);
    if (!AppendLine()) return false;
    TakeTagLine();
    if (strip_whitespace_ && mode == PartParser::kTextMode) StripWhitespace();
    // Stripping can leave nothing, as for a last line of blanks without a line feed; the loop then
    // goes on instead of serving an empty buffer.
    if (read_position_ < buffer_.size()) return true;
  }
  return false;
}

bool TemplateReader::AppendLine() {
  bool any = false;
  // One hold of the stream's lock per line, not one per character.
  flockfile(file_);
  for (;;) {
    char chunk[kChunk];
    int length = 0;
    int c = 0;
    while (length < kChunk - 1 && (c = getc_unlocked(file_)) != EOF) {
      if (c == '\0') continue;
      chunk[length++] = c == '\r' ? ' ' : static_cast<char>(c);
      if (c == '\n') break;
    }
    if (length > 0) {
      buffer_.append(chunk, static_cast<size_t>(length));
      any = true;
    }
    if (c == '\n') {
      funlockfile(file_);
      return true;
    }
    if (c == EOF) break;
  }
  funlockfile(file_);
  if (ferror(file_)) {
    const int error = errno;
    GLog::AppendError(GStr::Format("Error reading %s: %s", tree_.GetPhysicalFile().c_str(),
                                   GetErrorText(platform::Win32ErrorFromErrno(error)).c_str()));
  }
  // A last line without a line feed still returns true here; the next Refill sees the flag and
  // stops.
  open_ = false;
  return any;
}

void TemplateReader::TakeTagLine() {
  const size_t first = buffer_.find_first_not_of(" \t");
  if (first == std::string::npos || buffer_[first] != '<') return;
  size_t name = first + 1;
  if (name < buffer_.size() && buffer_[name] == '/') ++name;
  if (name >= buffer_.size() || !StartsTag(buffer_[name])) return;
  int close = FindClosing(buffer_.c_str() + first);
  while (close <= 0 && open_ && AppendLine()) close = FindClosing(buffer_.c_str() + first);
  if (close <= 0) return;
  // For two blanks, "<zif a>" and a line feed, first is 2, close 6 and end 9: nine bytes stay,
  // reading starts at 2, and the line feed is owed at offset 9.
  const size_t end = first + static_cast<size_t>(close) + 1;
  if (buffer_.find_first_not_of(" \t\n", end) != std::string::npos) return;
  if (buffer_.find('\n', end) != std::string::npos) {
    ++pending_lines_;
    pending_offset_ = buffer_offset_ + static_cast<int64_t>(end);
  }
  buffer_.resize(end);
  read_position_ = first;
}

void TemplateReader::StripWhitespace() {
  // The line feed is trimmed with the blanks and put back, so a blank line still counts.
  const bool line_feed = !buffer_.empty() && buffer_.back() == '\n';
  const size_t last = buffer_.find_last_not_of(" \t\n");
  buffer_.resize(last == std::string::npos ? 0 : last + 1);
  if (line_feed) buffer_ += '\n';
  while (read_position_ < buffer_.size() && IsBlank(buffer_[read_position_])) ++read_position_;
}
