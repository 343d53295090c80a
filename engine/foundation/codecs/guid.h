// GUID: the 16-byte identifier of COM classes, interfaces and type libraries,
// and its registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
//
// The fields keep COM's layout and names, so identifiers read from type
// libraries, generated keys and card types all share this one type.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

// COM result codes: negative values are failures.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT CO_E_IIDSTRING = static_cast<HRESULT>(0x800401F4u);  // text is no braced GUID

// The braced text with upper-case hexadecimal digits: Data1 as 8 digits,
// Data2 and Data3 as 4, Data4 as 4 and 12.
GStr ClsidToString(const GUID& guid);

// Reads the braced form (either case) into `guid` and returns S_OK. Anything
// else (null, a missing brace, a short or long text, a misplaced "-", a digit
// that is not hexadecimal) returns CO_E_IIDSTRING and leaves `guid` alone.
HRESULT StringToGuid(const char* text, GUID& guid);
