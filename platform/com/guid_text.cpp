/*
 * Converts GUIDs to and from their braced text and makes random ones. Parsing checks the length
 * and punctuation first, then reads each hexadecimal field at its fixed offset.
 */
#include "platform/com/guid_text.h"

#include <sys/random.h>

#include <cstdio>

namespace {

constexpr size_t kTextLength = 38;  // braces, 32 digits, 4 dashes

// Does no bounds check of its own: the caller must know that `count` characters exist from `at`
// on. `value` changes only when each of them is a digit.
bool ReadHex(std::string_view text, size_t at, int count, uint32_t& value) {
  uint32_t read = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[at + i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    read = read * 16 + static_cast<uint32_t>(digit);
  }
  value = read;
  return true;
}

}  // namespace

std::string GuidToText(const GUID& guid) {
  const uint8_t* d = guid.Data4;
  char text[kTextLength + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  return text;
}

bool ParseGuidText(std::string_view text, GUID& guid) {
  // The length test has to come first, as it keeps the fixed offsets used below inside the text.
  if (text.size() != kTextLength || text[0] != '{' || text[37] != '}') return false;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  GUID parsed;
  uint32_t value;
  if (!ReadHex(text, 1, 8, value)) return false;
  parsed.Data1 = value;
  if (!ReadHex(text, 10, 4, value)) return false;
  parsed.Data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text, 15, 4, value)) return false;
  parsed.Data3 = static_cast<uint16_t>(value);
  // Data4: two bytes before the last dash, six after it.
  constexpr size_t kOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kOffsets[i], 2, value)) return false;
    parsed.Data4[i] = static_cast<uint8_t>(value);
  }
  guid = parsed;
  return true;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  uint8_t bytes[16];
  // A short read counts as failure too, so no GUID is built from partly filled bytes.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return E_FAIL;
  guid->Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  // The top four bits become the version: bytes 0xAB and 0xCD give 0x4BCD.
  guid->Data3 = static_cast<uint16_t>(0x4000 | ((bytes[6] & 0x0F) << 8) | bytes[7]);
  // The top two bits become the variant, binary 10: 0xFF turns into 0xBF, so this byte's first
  // digit is 8, 9, A or B.
  guid->Data4[0] = static_cast<uint8_t>(0x80 | (bytes[8] & 0x3F));
  for (int i = 1; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return S_OK;
}
