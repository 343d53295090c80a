// LoweredNames: the scanner's names in lower case (1252 letters), kept for
// the words seen last so that a name met again is shared instead of lowered
// and allocated anew. Texts repeat their names, and so do the texts of a
// page: most names are found here.
//
// A fixed number of slots, each for one spelling, newer words replacing
// older ones of the same slot; words above kLongestKept characters are
// lowered each time. Used by one driver, so by one thread at a time; the
// names given out may go anywhere (GStr shares safely between threads).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/foundation/text/gstr.h"

class LoweredNames {
 public:
  static constexpr size_t kSlots = 64;
  static constexpr size_t kLongestKept = 32;

  // `word` in lower case; valid until the next call.
  const GStr& Lower(std::string_view word);

 private:
  struct Slot {
    uint8_t length = 0;
    char word[kLongestKept];
    GStr lower;
  };
  std::array<Slot, kSlots> slots_;
  GStr unkept_;
};
