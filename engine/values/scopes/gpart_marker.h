// GPartMarker: where one $-reference lies in a page part's text, a node of
// the list the page parts keep in text order. Offsets are byte offsets into
// the part's text; the five numbers are also what the part's checksum reads,
// with the three texts.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

struct GPartMarker {
  int32_t start = 0;             // where the marked text starts
  int32_t end = 0;               // where it ends
  int32_t dollar = 0;            // offset of the '$'
  int32_t reference_length = 0;  // the characters after the '$' that form the reference
  int32_t line = -1;
  GStr prefix;
  GStr suffix;
  // What the reference evaluates, cut out of the text as a C string of its
  // own (ExpandCutReference): inside the brackets of "{...}" and "[...]",
  // else the reference itself.
  GStr expression;
  GPartMarker* next = nullptr;  // not owned
};
