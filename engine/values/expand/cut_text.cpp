#include "engine/values/expand/cut_text.h"

#include <cstring>

#include "engine/values/expand/reference_expansion.h"
#include "engine/values/expand/reference_walk.h"

CutText::CutText(const GStr& text) : text_(text) {
  after_ = WalkReferences(
      text,
      [this](GStr& literal, const char* after) {
        const int extent = ReferenceExtent(after);
        if (extent == 0) return 0;
        Reference reference{GStr(literal.c_str(), literal.GetLength()), *after, GStr()};
        literal.EmptyKeepingBuffer();
        if (extent < 0) {
          // Nothing after it is read: the expansion stops at it.
          reference.form = kUnclosed;
          reference.expression = GStr(after);
          references_.push_back(std::move(reference));
          return static_cast<int>(std::strlen(after));
        }
        const bool bracketed = *after == '{' || *after == '[';
        reference.expression = bracketed ? GStr(after + 1, extent - 2) : GStr(after, extent);
        references_.push_back(std::move(reference));
        return extent;
      },
      [](const char*, int) {});
  literal_length_ = after_.GetLength();
  for (const Reference& reference : references_) literal_length_ += reference.before.GetLength();
}

GStr CutText::Expand(ValuesRequest& request, int quoting, bool warn) const {
  if (references_.empty()) return after_;
  // Room for the literals and what the references usually add: one allocation.
  constexpr int kExpansionRoom = 64;
  GStr out;
  out.Reserve(literal_length_ + kExpansionRoom);
  ExpandInto(request, out, quoting, warn);
  return out;
}

void CutText::ExpandInto(ValuesRequest& request, GStr& out, int quoting, bool warn) const {
  // Appended, never assigned: an empty `out` would take the literal's
  // buffer in place of the room reserved.
  for (const Reference& reference : references_) {
    out.Append(reference.before.c_str(), reference.before.GetLength());
    if (reference.form == kUnclosed) {
      ExpandReference(request, out, reference.expression.c_str(), quoting, -1, warn);
    } else {
      ExpandCutReference(request, out, reference.form, reference.expression, quoting, warn);
    }
  }
  out.Append(after_.c_str(), after_.GetLength());
}
