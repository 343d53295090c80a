/*
 * Converts GUIDs to and from braced text through the platform routines; a null text counts as
 * malformed.
 */
#include "engine/foundation/codecs/guid.h"

#include "platform/com/guid_text.h"

GStr ClsidToString(const GUID& guid) { return GStr(GuidToText(guid).c_str()); }

HRESULT StringToGuid(const char* text, GUID& guid) {
  return text && ParseGuidText(text, guid) ? S_OK : CO_E_IIDSTRING;
}
