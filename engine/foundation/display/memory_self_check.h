// MemorySelfCheck: how a long-lived object notices that its memory was
// overwritten (a stray write elsewhere in the process) before it acts on it.
//
// The object keeps its watched fields in one block without padding. The check
// holds a 16-bit checksum of that block, a checksum of the object's texts
// (which live outside the block), and a copy of the block; the object renews
// all three after every change of a field (TakeBackup). Verify answers as if
// it compared in that order, but looks at the copy first: a block equal to
// its copy has the copy's checksum, so only the stored checksum is then
// checked, against the one kept with the copy. A failed check is reported as
// an unrecoverable error with a hex dump of the block and of the copy, and
// raised as W012 (GFatalExc). The dumps show the block's bytes only: texts
// are held by pointer, so no text (a password) appears in a report.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/text/gstr.h"

class MemorySelfCheck {
 public:
  MemorySelfCheck(const void* block, int size) : block_(block), size_(size) {}

  // The engine's checksum of a text.
  static uint16_t TextChecksum(const GStr& text);

  void TakeBackup(uint16_t text_checksum);
  // 0 when the object is intact; 1 when the block's checksum changed, 2 the
  // texts' checksum, 3 when the block differs from its copy.
  int Verify(uint16_t text_checksum) const;
  // Reports failure `fail` of the object described by `what` ("db context
  // object") and raises W012. `scope` names the trace scope. `origin` (may
  // be empty) says where the object came from; it follows the address when
  // the block itself changed (fail 1).
  [[noreturn]] void ThrowCorruption(int fail, const char* scope, const char* what, const GStr& origin = GStr()) const;

 private:
  const void* block_;
  int size_;
  uint16_t block_checksum_ = 0;
  uint16_t text_checksum_ = 0;
  // The block and its checksum as TakeBackup found them, on the heap, away
  // from the object.
  struct Copy {
    std::vector<unsigned char> block;
    uint16_t checksum;
  };
  std::unique_ptr<Copy> copy_;
};
