// The registry text form of GUIDs, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// for engine text. GUID and HRESULT are the object model's own
// (platform/com/com_types.h): identifiers read from type libraries,
// generated keys and card types all share that one type.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "platform/com/com_types.h"

// The braced text with upper-case hexadecimal digits: Data1 as 8 digits,
// Data2 and Data3 as 4, Data4 as 4 and 12.
GStr ClsidToString(const GUID& guid);

// Reads the braced form (either case) into `guid` and returns S_OK. Anything
// else (null, a missing brace, a short or long text, a misplaced "-", a digit
// that is not hexadecimal) returns CO_E_IIDSTRING and leaves `guid` alone.
HRESULT StringToGuid(const char* text, GUID& guid);
