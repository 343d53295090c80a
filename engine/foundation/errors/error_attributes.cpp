/*
 * Keeps an error's attributes as a small ordered list searched from the front, ignoring case. Set
 * leaves at most one entry per name, and a replaced entry keeps its position and original
 * spelling.
 */
#include "engine/foundation/errors/error_attributes.h"

#include <utility>

ErrorAttribute ErrorAttribute::Text(const char* name, const char* text) {
  ErrorAttribute attribute;
  attribute.name = name;
  attribute.text = text;
  return attribute;
}

ErrorAttribute ErrorAttribute::Number(const char* name, int64_t number) {
  ErrorAttribute attribute;
  attribute.name = name;
  attribute.kind = Kind::kNumber;
  attribute.number = number;
  // The text form is made at once, so readers can use `text` without looking at the kind.
  attribute.text = GStr::Format("%lld", static_cast<long long>(number));
  return attribute;
}

bool ErrorAttributes::Set(ErrorAttribute attribute, bool replace) {
  for (ErrorAttribute& existing : attributes_) {
    if (existing.name.CompareNoCase(attribute.name) != 0) continue;
    if (!replace) return false;
    attribute.name = existing.name;  // a variable keeps the name it was made with
    existing = std::move(attribute);
    return true;
  }
  attributes_.push_back(std::move(attribute));
  return true;
}

// The pointer refers into the vector, so a later Set that adds an attribute may invalidate it.
const ErrorAttribute* ErrorAttributes::Find(const char* name) const {
  for (const ErrorAttribute& attribute : attributes_) {
    if (attribute.name.CompareNoCase(name) == 0) return &attribute;
  }
  return nullptr;
}
