// The card file format (".DDD"): the download as a row of records, in
// reading order, each
//
//   offset  size    content
//   0       2       file identifier of the EF, big-endian (FFFF: a failed transmission)
//   2       1       record type: 0 data, 1 signature, FF error text
//   3       2       length of what follows, big-endian
//   5       length  the EF's bytes, the signature, or the error message (no terminator)
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/buffers/gdatabuffer.h"

enum CardRecordType : uint8_t {
  kCardRecordData = 0,
  kCardRecordSignature = 1,
  kCardRecordError = 0xFF,
};

constexpr size_t kCardRecordHeaderLength = 5;
constexpr size_t kMaxCardRecordLength = 0xFFFF;

// Appends one record to `out`. A `length` above kMaxCardRecordLength is a
// programming error (std::length_error): the download never reads that much.
void AppendCardRecord(GDataBuffer& out, uint16_t id, CardRecordType type, const void* data, size_t length);
