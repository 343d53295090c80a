/*
 * Parses each "response" value into entries that share a key, and picks the entry that answers a
 * status. Append cuts the action text at its commas and adds the entries in order; Find scans them
 * in that order, and Chain walks on from the entry found while the key stays the same. Because
 * limited retries and beeps can be passed over, the entry found may lie in the middle of a value,
 * and the chain then starts there.
 */
#include "service/config/response_action.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

bool StartsWithNoCase(const GStr& text, const char* word) {
  const int n = static_cast<int>(std::strlen(word));
  return text.GetLength() >= n && text.Left(n).CompareNoCase(word) == 0;
}

// Reads a decimal number as "%d" does: blanks skipped, an optional sign, the
// digits (clamped to the 32-bit range). False, with `p` unchanged, when no
// digit follows.
bool ReadNumber(const char*& p, int32_t& out) {
  const char* q = p;
  while (std::isspace(static_cast<unsigned char>(*q))) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  int64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*q))) {
    // Once value passes INT_MAX further digits are only skipped, so it stays near 21 billion at
    // most and fits 64 bits for the clamp below.
    if (value <= INT_MAX) value = value * 10 + (*q - '0');
    ++q;
  }
  if (negative) value = -value;
  out = static_cast<int32_t>(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
  p = q;
  return true;
}

// The numbers after "retry " or "beep ", read as the pattern "%d %d": the
// defaults stay where a number is missing.
void ReadTwoNumbers(const char* p, int32_t& first, int32_t& second) {
  if (ReadNumber(p, first)) ReadNumber(p, second);
}

// Digits at `p` as a number; 0 when there are none.
int ReadKeyNumber(const char*& p) {
  int value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    if (value < 100000) value = value * 10 + (*p - '0');
    ++p;
  }
  return value;
}

}  // namespace

void GResponseActionList::Append(const GStr& key, const GStr& value_text) {
  // Entries gather here first, so a throw for a later action leaves entries_ as it was.
  std::vector<GResponseAction> parsed;
  GStr text = value_text;
  for (;;) {
    text.TrimLeft(" \t");
    GResponseAction entry;
    entry.key = key;
    entry.text = text;
    bool chainable = true;
    if (text.CompareNoCase("ignore") == 0) {
      entry.action = GActionKind::kIgnore;
      chainable = false;
    } else if (text.CompareNoCase("delete") == 0) {
      entry.action = GActionKind::kDelete;
      chainable = false;
    } else if (StartsWithNoCase(text, "move ")) {
      // The whole rest is the directory, commas included.
      entry.action = GActionKind::kMove;
      entry.argument = text.Mid(5).Trim(" \t\r\n");
      chainable = false;
    } else if (text.CompareNoCase("resetarchive") == 0) {
      entry.action = GActionKind::kResetArchive;
      chainable = false;
    } else if (StartsWithNoCase(text, "retry ")) {
      entry.action = GActionKind::kRetry;
      entry.number1 = 10;
      ReadTwoNumbers(text.c_str() + 6, entry.number1, entry.number2);
    } else if (StartsWithNoCase(text, "beep ")) {
      entry.action = GActionKind::kBeep;
      entry.number1 = 200;
      entry.number2 = 440;
      // The text gives the frequency first but number1 holds the duration, hence the swapped
      // arguments: "beep 1000" gives 1000 Hz for the default 200 ms.
      ReadTwoNumbers(text.c_str() + 5, entry.number2, entry.number1);
    } else if (StartsWithNoCase(text, "flush")) {
      entry.action = GActionKind::kFlush;
    } else if (StartsWithNoCase(text, "replacefile")) {
      entry.action = GActionKind::kReplaceFile;
    } else if (StartsWithNoCase(text, "copylog ")) {
      entry.action = GActionKind::kCopyLog;
      entry.argument = text.Mid(8).SpanExcluding(",").Trim(" \t\r\n");
    } else if (text.Find(',') >= 0) {
      throw GStr::Format("Response '%s' specifies non-chainable action '%s'", key.c_str(), text.c_str());
    } else {
      throw GStr::Format("Response '%s' specifies an unknown action '%s'", key.c_str(), text.c_str());
    }
    parsed.push_back(entry);
    const int comma = text.Find(',');
    if (!chainable || comma < 0) break;
    // A trailing comma leaves an empty text, which the next round rejects as an unknown action.
    text = text.Mid(comma + 1);
  }
  entries_.insert(entries_.end(), parsed.begin(), parsed.end());
}

GResponseActionList::const_iterator GResponseActionList::Find(int status, int tries) const {
  const_iterator best = entries_.end();
  int best_width = 1000;
  int remaining = tries;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const char* p = it->key.c_str();
    while (*p != '\0') {
      const int lo = ReadKeyNumber(p);
      int hi = lo;
      if (*p == '-') {
        ++p;
        hi = std::isdigit(static_cast<unsigned char>(*p)) ? ReadKeyNumber(p) : 999;
      }
      if (*p != '\0') ++p;  // one separator
      if (status < lo || status > hi) continue;
      // With "retry 10 3,retry 60 5" the fourth try passes over the first entry (3 < 4, one try
      // remains) and the second covers it.
      if (it->action == GActionKind::kRetry && it->number2 >= 0 && it->number2 < remaining) {
        remaining -= it->number2;
      } else if (it->action == GActionKind::kBeep && remaining > 1) {
        // a beep signals the first failure only
      } else if (hi - lo < best_width) {
        // All entries of a value share its ranges, so the strict comparison keeps the earliest
        // entry not passed over.
        best = it;
        best_width = hi - lo;
      }
      // The first range that holds the status decides for this entry: with "200-299,204" status
      // 204 counts as width 99.
      break;
    }
  }
  return best;
}

std::vector<const GResponseAction*> GResponseActionList::Chain(const_iterator first) const {
  std::vector<const GResponseAction*> chain;
  // For end() the chain is empty. The pointers lead into entries_, so a later Append can leave
  // them dangling.
  for (auto it = first; it != entries_.end() && it->key == first->key; ++it) chain.push_back(&*it);
  return chain;
}

bool GResponseActionList::Contains(GActionKind action) const {
  for (const GResponseAction& entry : entries_) {
    if (entry.action == action) return true;
  }
  return false;
}
