// What the fuzz targets check. A broken expectation prints what differed
// and aborts: libFuzzer then keeps the input as a crash, and the smoke
// driver prints it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts, telling `what` and both texts, unless they are equal.
inline void FuzzExpectEqual(const std::string& expected, const std::string& got, const char* what) {
  if (expected == got) return;
  std::fprintf(stderr, "fuzz check failed: %s\n--- expected (%zu bytes):\n%s\n--- got (%zu bytes):\n%s\n", what,
               expected.size(), expected.c_str(), got.size(), got.c_str());
  std::abort();
}

// Aborts, telling `what`, unless `holds`.
inline void FuzzExpect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
