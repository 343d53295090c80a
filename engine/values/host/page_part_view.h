// PagePartView: the part of a page (a template tag) a thread is running, as
// the values and the per-thread object see it.
//
// The pages implement it with their page parts; a part lives at least as
// long as it is the current part of a thread.
#pragma once

#include "engine/foundation/text/gstr.h"

class PagePartView {
 public:
  // The name of the page model the part belongs to; locations show it with
  // the thread's current line ("%s:%d").
  virtual GStr GetModelName() const = 0;
  // A template tag raises its syntax error (S006 naming the tag, its file
  // and line, with `message` as "errmsg") and does not return; a part that
  // is no tag returns.
  virtual void ThrowTagSyntaxError(const GStr& message) = 0;

 protected:
  ~PagePartView() = default;
};
