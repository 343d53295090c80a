// The "$" references of an error or page template, as the template expander
// finds them: "${expression}", "$[variable]", "$" followed by a variable
// reference (ScanReference), and "\$" for a literal dollar sign.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

struct TemplatePiece {
  enum class Kind {
    kText,        // literal text (a "\$" already turned into "$")
    kReference,   // $name, $scope::name.member, $func(args)...
    kExpression,  // ${...}
    kVariable,    // $[...]
    kUnclosed,    // "${" or "$[" without its closing bracket: the rest of the text
    kDropped,     // a "$" that forms no reference: expands to nothing
  };
  Kind kind;
  GStr source;  // literal text, or the reference as written after the "$"
  GStr inner;   // the reference without its brackets
};

std::vector<TemplatePiece> SplitTemplate(const GStr& text);

// True when `text` is one plain name ("location", "expr").
bool IsPlainName(const GStr& text);
