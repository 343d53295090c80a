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
  // Appends `text` to `out` with every byte that has a replacement replaced
  // (`text` must not lie in `out`).
  void AppendTo(GStr& out, std::string_view text) const;

 private:
  // The offset of the first byte of `in` that has a replacement; its size
  // when none has.
  size_t FirstReplaced(std::string_view in) const;
  // The length of `in` once replaced, and writing it so.
  size_t EscapedSize(std::string_view in) const;
  void WriteEscaped(std::string_view in, char* out) const;
  // Appends `text` to `out`, its bytes before `first` as they are and the
  // rest escaped, measured first and written once at the exact size.
  void AppendEscapedFrom(GStr& out, std::string_view text, size_t first) const;

  static constexpr uint8_t kStays = 0xFF;
  char replacement_[256][kMaxReplacement];
  uint8_t length_[256];
};
