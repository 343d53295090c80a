#include "engine/foundation/codecs/guid.h"

#include <cstring>

#include "engine/foundation/codecs/hex_digits.h"

namespace {

constexpr size_t kTextLength = 38;  // braces, 32 digits, 4 dashes

// Reads `count` hexadecimal digits at `text`; false when one is not a digit.
bool ReadHex(const char* text, int count, uint32_t& value) {
  const long long read = HexValue(text, count);
  if (read < 0) return false;
  value = static_cast<uint32_t>(read);
  return true;
}

}  // namespace

GStr ClsidToString(const GUID& guid) {
  const uint8_t* d = guid.Data4;
  return GStr::Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
                      d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

HRESULT StringToGuid(const char* text, GUID& guid) {
  if (!text || std::strlen(text) != kTextLength) return CO_E_IIDSTRING;
  if (text[0] != '{' || text[37] != '}') return CO_E_IIDSTRING;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return CO_E_IIDSTRING;
  GUID parsed;
  uint32_t value;
  if (!ReadHex(text + 1, 8, value)) return CO_E_IIDSTRING;
  parsed.Data1 = value;
  if (!ReadHex(text + 10, 4, value)) return CO_E_IIDSTRING;
  parsed.Data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text + 15, 4, value)) return CO_E_IIDSTRING;
  parsed.Data3 = static_cast<uint16_t>(value);
  // Data4: two bytes before the last dash, six after it.
  const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text + offsets[i], 2, value)) return CO_E_IIDSTRING;
    parsed.Data4[i] = static_cast<uint8_t>(value);
  }
  guid = parsed;
  return S_OK;
}
