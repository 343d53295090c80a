// ScratchText: a text buffer lent to one use on this thread and kept, with
// its room, for the next. A text built only to be copied elsewhere at once
// (a part's output before it is written, an argument's value before it is
// bound) then allocates nothing. Uses nest: one made while another lives
// (an expansion that renders a page) gets a buffer of its own.
#pragma once

#include "engine/foundation/text/gstr.h"

class ScratchText {
 public:
  // Lends an empty buffer.
  ScratchText();
  // Gives it back; a buffer that grew very large is freed instead of kept.
  ~ScratchText();
  ScratchText(const ScratchText&) = delete;
  ScratchText& operator=(const ScratchText&) = delete;

  GStr& operator*() const { return *text_; }
  GStr* operator->() const { return text_; }

 private:
  GStr* text_;
};
