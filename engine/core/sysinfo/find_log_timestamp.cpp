/*
 * Finds a moment in a log by bisecting byte positions. ReadLogTarget turns the viewer's text into
 * the target; FindLogTimestamp halves the range, lets ReadStamp recognise a stamped line near the
 * middle and moves one bound to that line. The file's read position is left wherever the search
 * ends.
 */
#include "engine/core/sysinfo/find_log_timestamp.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/time/gdatetime.h"

namespace {

// A step seeks at most this far before its middle, then drops up to this
// many characters of the line it lands in.
constexpr int64_t kStepBack = 256;
constexpr int kSkipLength = 511;
// Each of the three forms is exactly 20 characters long, so one piece holds a whole stamp.
constexpr int kPieceLength = 20;

constexpr const char* kStampForms[] = {"[DD.MM.YYYY hh:mm:ss", "[YYYY-MM-DD hh:mm:ss", "YYYY-MM-DD hh:mm:ss."};

bool ReadStamp(const char* piece, GDateTime& stamp) {
  if (strlen(piece) < static_cast<size_t>(kPieceLength)) return false;
  for (const char* form : kStampForms) {
    if (stamp.ParsePattern(piece, form, false)) return true;
  }
  return false;
}

}  // namespace

bool ReadLogTarget(const char* text, bool end_of_day, GDateTime& target) {
  target.Parse(text);
  if (target.HasDate() && !target.HasTime()) {
    if (end_of_day) {
      target.SetDayNumber(target.GetDayNumber() + 1);
      target.SetSeconds(0);
    }
  } else if (!target.HasDate() && target.HasTime()) {
    GDateTime now;
    now.SetNow();
    // At 10:00, "09:30" means today, while "10:00" and "11:00" mean yesterday.
    const bool earlier_today = target.GetSeconds() < now.GetSeconds();
    target.SetDayNumber(now.GetDayNumber() - (earlier_today ? 0 : 1));
  }
  return target.HasDate() || target.HasTime();
}

int64_t FindLogTimestamp(FILE* file, const char* text, int64_t low, int64_t high, bool end_of_day) {
  GDateTime target;
  ReadLogTarget(text, end_of_day, target);
  if (low >= high) return low;
  char skipped[kSkipLength + 1];
  char piece[kPieceLength + 1];
  int64_t position = low;
  for (;;) {
    const int64_t middle = low + (high - low) / 2;
    // The step back never passes the low bound: 1000 to 1200 seeks to 1000, 1000 to 3000 seeks to
    // 1744.
    fseeko(file, middle - std::min(middle - low, kStepBack), SEEK_SET);
    if (!fgets(skipped, sizeof skipped, file)) return high;
    GDateTime stamp;
    for (;;) {
      // Taken before the read, so it marks the start of the piece that holds the stamp.
      position = ftello(file);
      if (position >= high) return position;
      if (!fgets(piece, sizeof piece, file)) return high;
      piece[strcspn(piece, "\r\n")] = '\0';
      if (ReadStamp(piece, stamp)) break;
    }
    if (GDateTime::Compare(stamp, target) < 0) {
      // The low bound is already there, so the next step would repeat this one without end.
      if (low == position) break;
      low = position;
    } else {
      if (high == position) break;
      high = position;
    }
    if (low >= high) break;
  }
  return position;
}
