// Reads a card file (".DDD") back into its records, written apart from the
// service's writer so that the tests check one against the other: each record
// is a 2-byte file identifier, a type byte (0 data, 1 signature, FF error
// text) and a 2-byte length, all big-endian, then that many bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fakes/tachograph_card.h"

struct CardFileRecord {
  uint16_t id = 0;
  uint8_t type = 0;
  std::string bytes;

  friend bool operator==(const CardFileRecord&, const CardFileRecord&) = default;
  friend std::ostream& operator<<(std::ostream& out, const CardFileRecord& record) {
    char head[16];
    snprintf(head, sizeof head, "%04X/%02X ", record.id, record.type);
    out << head << record.bytes.size() << " bytes";
    if (record.type == 0xFF) out << " \"" << record.bytes << "\"";
    return out;
  }
};

// The records of `file`; false when it ends inside a record.
inline bool ReadCardFileRecords(const std::string& file, std::vector<CardFileRecord>& records) {
  records.clear();
  size_t at = 0;
  while (at < file.size()) {
    if (file.size() - at < 5) return false;
    auto byte = [&](size_t i) { return static_cast<uint8_t>(file[at + i]); };
    CardFileRecord record;
    record.id = static_cast<uint16_t>(byte(0) << 8 | byte(1));
    record.type = byte(2);
    const size_t length = static_cast<size_t>(byte(3)) << 8 | byte(4);
    if (file.size() - at - 5 < length) return false;
    record.bytes = file.substr(at + 5, length);
    records.push_back(std::move(record));
    at += 5 + length;
  }
  return true;
}

// The orders in which a download reads each type of card.
inline const std::vector<uint16_t> kDriverOrder = {0x0002, 0x0005, 0x0501, 0xC100, 0xC108, 0x0520, 0x0521, 0x0502,
                                                   0x0503, 0x0504, 0x0505, 0x0506, 0x0507, 0x0508, 0x0522};
inline const std::vector<uint16_t> kWorkshopOrder = {0x0002, 0x0005, 0x0501, 0xC100, 0xC108, 0x0520, 0x0509, 0x050A, 0x050B,
                                                     0x0502, 0x0503, 0x0504, 0x0505, 0x0506, 0x0507, 0x0508, 0x0522};
inline const std::vector<uint16_t> kControlOrder = {0x0002, 0x0005, 0x0501, 0xC100, 0xC108, 0x050C};
inline const std::vector<uint16_t> kCompanyOrder = {0x0002, 0x0005, 0x0501, 0xC100, 0xC108, 0x050D};

// What the card file of a download holds for `card` when every EF of `order`
// was read whole: its data record and, for an EF of the application (05xx),
// the signature record.
inline std::vector<CardFileRecord> RecordsOfCard(const TachographCard& card, const std::vector<uint16_t>& order) {
  std::vector<CardFileRecord> records;
  for (uint16_t id : order) {
    records.push_back({id, 0, card.File(id)});
    if ((id >> 8) == 0x05) records.push_back({id, 1, card.SignatureOf(id)});
  }
  return records;
}
