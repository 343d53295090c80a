// The registry text of a GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", and
// random GUIDs.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com_types.h"

// The braced text with upper-case hexadecimal digits.
std::string GuidToText(const GUID& guid);
// Reads the braced form (digits of either case) into `guid`: false for
// anything else (a missing brace, a short or long text, a misplaced "-", a
// digit that is not hexadecimal), leaving `guid` alone.
bool ParseGuidText(std::string_view text, GUID& guid);

// A random version 4 GUID (RFC 4122 variant); E_FAIL when the system has no
// randomness to give.
HRESULT CoCreateGuid(GUID* guid);
