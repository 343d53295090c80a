// The serial form of values: whatever the reader takes, what the writer
// then writes reads back to the same value and is written the same again,
// write(read(x)) being a fixed point; and the reader raises, never crashes,
// on what it cannot take.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/serial/zen_serial.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Reads one holder from `text`; false when the reader raised.
bool Read(const std::string& text, ZenItem& holder) {
  std::istringstream in(text);
  try {
    in >> holder;
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    return false;
  }
  return true;
}

std::string Written(const ZenItem& holder) {
  std::string out;
  AppendSerial(out, holder);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZenItem holder;
  if (!Read(std::string(reinterpret_cast<const char*>(data), size), holder)) return 0;
  const std::string written = Written(holder);
  ZenItem again;
  FuzzExpect(Read(written, again), "what the writer wrote does not read back");
  FuzzExpectEqual(written, Written(again), "write(read(x)) is no fixed point");
  return 0;
}
