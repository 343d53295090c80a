// The values of one section key as the section reads them: names by index,
// texts and numbers by name. The registry key is one source; tests give the
// values directly.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class GSectionValues {
 public:
  virtual ~GSectionValues() = default;
  virtual int Count() const = 0;
  // The name of the value at `index` (0 to Count() - 1), as written.
  virtual GStr Name(int index) const = 0;
  // A text value (REG_SZ; REG_MULTI_SZ with its strings joined by line
  // feeds); "" for a value of any other type.
  virtual GStr String(const GStr& name) const = 0;
  // A REG_DWORD value; 0 for a value of any other type.
  virtual uint32_t Dword(const GStr& name) const = 0;
};
