// ErrorAttributes: the named attributes of a coded error, in the order they were set.
//
// Texts and numbers are kept here; values of the expression language (set by
// SetAttrItem, engine/values/model/error_values.h) are kept as a counted
// object together with their text form. Names compare without regard to case.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

struct ErrorAttribute {
  enum class Kind { kText, kNumber, kValue };
  GStr name;
  Kind kind = Kind::kText;
  GStr text;                 // the text form, for every kind
  int64_t number = 0;        // kNumber
  refptr<RefBase_TS> value;  // kValue: the language's value holder

  static ErrorAttribute Text(const char* name, const char* text);
  static ErrorAttribute Number(const char* name, int64_t number);
};

class ErrorAttributes {
 public:
  // Adds the attribute, or replaces one of the same name when `replace`.
  // Returns whether anything changed.
  bool Set(ErrorAttribute attribute, bool replace);
  const ErrorAttribute* Find(const char* name) const;
  const std::vector<ErrorAttribute>& All() const { return attributes_; }

 private:
  std::vector<ErrorAttribute> attributes_;
};
