// One saved script location on a thread's location stack: where a template
// call, an include or an expansion was made from, restored when it returns.
#pragma once

#include <cstdint>
#include <memory>

#include "common/recycled_blocks.h"
#include "engine/foundation/text/gstr.h"

class PagePartView;

struct LocationFrame {
  // Every page part and call pushes and pops one: their blocks are recycled
  // per thread (common/recycled_blocks.h).
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes) noexcept;

  GStr prefix;    // "at ", "from template call at ", "from zinclude call at "...
  // For a loop's pass, `prefix` holds the loop tag's name and this its pass
  // number: "from <tag> iter=<pass> at " is put together only when read.
  int32_t pass = -1;
  GStr location;  // the location text when the frame was pushed
  // The text is made from the saved fields below only when it is read (most
  // frames are popped unread): `location` is then empty.
  bool location_from_fields = false;
  int32_t line = -1;
  PagePartView* page_part = nullptr;
  bool expand_call = false;
  bool eval_call = false;
  // The call chain ends after this frame.
  bool stop = false;
  std::unique_ptr<LocationFrame> next;  // the frame below
};

inline void* LocationFrame::operator new(size_t bytes) { return RecycledBlocks<sizeof(LocationFrame)>::Take(bytes); }
inline void LocationFrame::operator delete(void* block, size_t bytes) noexcept {
  RecycledBlocks<sizeof(LocationFrame)>::Give(block, bytes);
}
