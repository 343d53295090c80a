#include "engine/values/serial/data_file_version.h"

#include <ios>

namespace {

// The slot holds the version less the newest one, so that a stream's
// zeroed slot stands for the newest.
int VersionSlot() {
  static const int slot = std::ios_base::xalloc();
  return slot;
}

}  // namespace

void SetDataFileVersion(std::ios_base& stream, int32_t version) {
  stream.iword(VersionSlot()) = version - kNewestDataFileVersion;
}

int32_t GetDataFileVersion(std::ios_base& stream) {
  return static_cast<int32_t>(stream.iword(VersionSlot()) + kNewestDataFileVersion);
}
