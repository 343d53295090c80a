/*
 * Writes a record as a fixed header and then its content, straight to the end of the buffer.
 */
#include "service/cards/card_records.h"

#include <stdexcept>

void AppendCardRecord(GDataBuffer& out, uint16_t id, CardRecordType type, const void* data, size_t length) {
  // Checked before anything is written, so a refused record leaves `out` unchanged.
  if (length > kMaxCardRecordLength) throw std::length_error("card record longer than 65535 bytes");
  // A length of 300 is stored as 01 2C.
  const uint8_t header[kCardRecordHeaderLength] = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), type,
                                                   static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  out.Write(header, sizeof header);
  out.Write(data, static_cast<int>(length));
}
