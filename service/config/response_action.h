// What becomes of a file after a delivery: the section's "response" values
// parsed into chains of actions, and the choice of the chain for a status.
//
// A value named "response" + key holds an action text; the key lists status
// numbers and ranges ("200", "400-499", "500-" up to 999, "200,204": items
// separated by any non-digit). The text is one action, or a chain of them
// separated by commas when every action but the last is chainable:
//
//   ignore | delete | move <dir> | resetarchive      whole text, not chainable
//   retry [seconds [tries]] | beep [hz [ms]]         chainable ("retry " with its blank)
//   flush | replacefile | copylog <dir>              chainable
//
// Words are compared without regard to case. The entries of one value are
// consecutive in the list and share its key; values are appended in the order
// in which they were read.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/text/gstr.h"

enum class GActionKind : int32_t {
  kIgnore = 0,
  kDelete = 1,
  kMove = 2,
  kResetArchive = 3,
  kRetry = 4,
  kBeep = 5,
  kFlush = 6,
  kReplaceFile = 7,
  kCopyLog = 8,
};

struct GResponseAction {
  GStr key;   // the status key as written after "response"
  GStr text;  // the action text from this action on
  GActionKind action = GActionKind::kIgnore;
  GStr argument;        // move, copylog: the directory
  int32_t number1 = 0;  // retry: interval in seconds; beep: duration in ms
  int32_t number2 = -1; // retry: tries this entry covers, -1 no limit; beep: frequency in Hz
};

class GResponseActionList {
 public:
  using const_iterator = std::vector<GResponseAction>::const_iterator;

  // Appends the entries of one "response" value. Throws GStr
  // "Response '%s' specifies non-chainable action '%s'" or
  // "Response '%s' specifies an unknown action '%s'" (key, text); the list is
  // then unchanged.
  void Append(const GStr& key, const GStr& text);

  // The entry that starts the chain for `status` at the delivery numbered
  // `tries` (this one included), or end() when none matches. The narrowest
  // matching range wins, the first of equally narrow ones; retry entries with
  // a limit act as stages (passed over once their tries are used up, their
  // tries counted off for the later stages); a beep applies at the first try
  // only; a range 1000 or more wide never matches.
  const_iterator Find(int status, int tries) const;

  // The chain that `first` starts: it and the entries after it with the same
  // key (compared with case).
  std::vector<const GResponseAction*> Chain(const_iterator first) const;

  bool Contains(GActionKind action) const;
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<GResponseAction> entries_;
};
