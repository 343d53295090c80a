/*
 * Writes a part of a log file, chosen by width, by time or by both, and optionally just the lines
 * that match a pattern. WriteLogWindow first settles the byte range, then moves to the start of a
 * full line, writes a heading and copies line by line through LineFilter. All output, error texts
 * included, goes through the `write` callback, and the file stays open for its owner.
 */
#include "engine/core/sysinfo/log_window.h"

// Has to be defined before pcre2.h is included: it maps the plain pcre2_ names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/sysinfo/find_log_timestamp.h"

namespace {

constexpr int kLineLength = 4095;
// Enough for any sensible filter on a 4095-character line, and a bound on
// what a hostile one costs per line.
constexpr uint32_t kMatchLimit = 100000;
// Bounds how deeply a match may nest its backtracking, where kMatchLimit bounds the amount of
// work.
constexpr uint32_t kDepthLimit = 1000;

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// The compiled "match" input; Matches answers true for every line without
// one, false for every line after a failed compile.
class LineFilter {
 public:
  // Writes the error line through `write` when `pattern` does not compile.
  LineFilter(const GStr& pattern, const std::function<void(std::string_view)>& write) : active_(!pattern.IsEmpty()) {
    if (!active_) return;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), PCRE2_ZERO_TERMINATED, 0, &error,
                              &offset, nullptr));
    // `active_` stays true while `code_` stays null; Matches tells a failed pattern from an absent
    // one by just this.
    if (!code_) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      write(GStr::Format("[Error in match argument: %s]\n\n", reinterpret_cast<const char*>(message)).view());
      return;
    }
    // One result block of the size the pattern needs, reused for each line.
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    context_.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(context_.get(), kMatchLimit);
    pcre2_set_depth_limit(context_.get(), kDepthLimit);
  }

  bool Active() const { return active_; }
  bool Matches(const char* line, size_t length) {
    if (!active_) return true;
    if (!code_) return false;
    const int result =
        pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(line), length, 0, 0, data_.get(), context_.get());
    // A line that ran into a limit is counted apart from one that does not match, so that
    // WriteLogWindow can report it at the end.
    if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT) ++given_up_;
    return result >= 0;
  }
  int GivenUp() const { return given_up_; }

 private:
  bool active_;
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, MatchDataFree> data_;
  std::unique_ptr<pcre2_match_context, MatchContextFree> context_;
  int given_up_ = 0;
};

}  // namespace

void WriteLogWindow(FILE* file, const LogWindowOptions& options, const std::function<void(std::string_view)>& write) {
  fseeko(file, 0, SEEK_END);
  const int64_t size = ftello(file);
  // Never wider than the file: no width, however large, overflows.
  const int64_t window = std::clamp<int64_t>(options.kbytes, 0, size / 1024 + 1) * 1024;
  int64_t start = 0;
  int64_t end = size;
  // One byte before the offset found, because the read below throws away everything up to the next
  // line break. For a line at 500 the start is 499, and only the break before that line is lost.
  if (!options.from.IsEmpty()) start = FindLogTimestamp(file, options.from.c_str(), 0, size, false) - 1;
  if (!options.to.IsEmpty()) end = FindLogTimestamp(file, options.to.c_str(), start, size, true) - 1;
  // The width applies only while one side is open. Without times it is the end of the file: with
  // 5000000 bytes and 1024 kbytes the start is 5000000 - 1048576 = 3951424. With "to" alone it
  // lies before that time, with "from" alone after it; with both times the range stands as it is.
  if (start == 0) {
    start = end - window;
  } else if (end == size) {
    end = start + window;
  }
  if (start < 0) start = 0;

  char line[kLineLength + 1];
  fseeko(file, start, SEEK_SET);
  // The start may fall into the middle of a line, whose rest is dropped. At 0 the first line is
  // whole and must be kept.
  if (start > 0 && !fgets(line, sizeof line, file)) return;

  LineFilter filter(options.match, write);
  if (start > 0) {
    // Adding 512 rounds to the nearest kilobyte: 5000000 bytes show as 4883k.
    const int shown = static_cast<int>((end - start + 512) / 1024);
    const int total = static_cast<int>((size + 512) / 1024);
    write(filter.Active() ? GStr::Format("[showing %dk of %dk, lines matching '%s']\r\n\r\n", shown, total,
                                         options.match.c_str())
                                .view()
                          : GStr::Format("[showing %dk of %dk]\n\n", shown, total).view());
  } else if (filter.Active()) {
    write(GStr::Format("[showing lines matching '%s']\r\n\r\n", options.match.c_str()).view());
  }

  // Tests where a line begins, so one that begins at or before `end` is written in full even if it
  // runs past it.
  while (ftello(file) <= end && fgets(line, sizeof line, file)) {
    size_t length = strlen(line);
    if (!filter.Matches(line, length)) continue;
    write(std::string_view(line, length));
    // A line longer than the buffer comes in pieces. The first one decided the match; the rest
    // follow untested up to the line break, so a matching line stays whole.
    while (length > 0 && line[length - 1] != '\n' && fgets(line, sizeof line, file)) {
      length = strlen(line);
      write(std::string_view(line, length));
    }
  }
  // Without this note a reader would take the lines given up on for lines that do not match.
  if (filter.GivenUp() > 0) {
    write(GStr::Format("\n[%d lines not shown: the match gave up on them]\n", filter.GivenUp()).view());
  }
}
