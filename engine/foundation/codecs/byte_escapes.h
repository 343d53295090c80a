// A byte-for-text substitution table, the common core of the escapes: each
// byte of a text either stays or is replaced by a short text of its own.
//
// Apply leaves a text that holds no replaced byte untouched (no copy, the
// same buffer), and otherwise writes the result once, at its exact size.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/text/gstr.h"

class ByteEscapes {
 public:
  static constexpr int kMaxReplacement = 8;

  // Every byte stays.
  ByteEscapes() noexcept;

  // `byte` becomes `replacement` (at most kMaxReplacement characters).
  void Set(unsigned char byte, std::string_view replacement);
  // `byte` becomes the escape character followed by the byte itself.
  void Prefix(unsigned char byte, char escape);

  bool Replaces(unsigned char byte) const noexcept { return length_[byte] != kStays; }

  // Replaces, in place, every byte of `text` that has a replacement.
  void Apply(GStr& text) const;

 private:
  static constexpr uint8_t kStays = 0xFF;
  char replacement_[256][kMaxReplacement];
  uint8_t length_[256];
};
