// CutText: a text with "$" references (reference_expansion.h) cut once into
// its literal stretches and its references, for a text expanded again and
// again: each expansion then only evaluates the references, each from a C
// string of its own that the parse cache finds by its address.
//
// Expand gives what ExpandText of the text gives, errors included and
// raised at the same point: the references before a failing one have run.
// A CutText never changes once made, so threads may expand one at once.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"
#include "engine/values/host/values_request.h"

class CutText {
 public:
  explicit CutText(const GStr& text);

  // The text as written.
  const GStr& GetText() const { return text_; }
  bool HasReferences() const { return !references_.empty(); }

  // ExpandText(request, text, quoting, warn).
  GStr Expand(ValuesRequest& request, int quoting, bool warn) const;
  // The same, appended to `out`.
  void ExpandInto(ValuesRequest& request, GStr& out, int quoting, bool warn) const;
  // What Expand gives for a text without references (its escapes
  // resolved), to read without a copy; null for a text with references.
  const GStr* Literal() const { return references_.empty() ? &after_ : nullptr; }

 private:
  struct Reference {
    GStr before;  // the literal text before the "$", escapes resolved
    // The character after the "$" ('{', '[' or that of a variable
    // reference), and what ExpandCutReference evaluates; for a bracket
    // never closed, kUnclosed and the whole text after the "$", which
    // raises as it does in the text.
    char form;
    GStr expression;
  };
  static constexpr char kUnclosed = '\0';

  GStr text_;
  std::vector<Reference> references_;
  GStr after_;  // the literal text after the last reference
  int literal_length_ = 0;
};
