// Table tests of the in-place escapes: each text, escaped, must read as expected.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "engine/foundation/text/gstr.h"

struct EscapeCase {
  const char* text;
  const char* expected;
};

template <class Escape, size_t N>
void ExpectEscapes(const EscapeCase (&cases)[N], Escape escape) {
  for (const EscapeCase& c : cases) {
    GStr text(c.text);
    escape(text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}
