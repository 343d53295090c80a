// PartReader: the serial form of a page tree being read from a packaged
// application data file: its bytes, and the file's format version, which
// says which fields its parts hold (older files lack some).
#pragma once

#include <cstdint>
#include <istream>

#include "engine/values/serial/serial_reader.h"

class PartReader {
 public:
  PartReader(std::istream& in, int32_t format_version) : in_(in), serial_(in), format_version_(format_version) {}

  SerialReader& Serial() { return serial_; }
  // The stream itself, for the readers of whole values (a GVarNodeList);
  // the serial reader keeps nothing of it buffered.
  std::istream& Stream() { return in_; }
  int32_t GetFormatVersion() const { return format_version_; }
  // Whether the file's format is `version` or newer: the one test by which
  // every reader decides whether a field is there.
  bool HasVersion(int32_t version) const { return format_version_ >= version; }

 private:
  std::istream& in_;
  SerialReader serial_;
  int32_t format_version_;
};
