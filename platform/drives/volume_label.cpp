/*
 * Probes one device with libblkid, looking only at superblocks. Any outcome but a single
 * recognised file system becomes the last error, and label then keeps what the caller had in it.
 */
#include "platform/drives/volume_label.h"

#include <blkid.h>

#include <cerrno>
#include <memory>

#include "platform/base/last_error.h"

namespace platform {
namespace {

struct ProbeFree {
  void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

// ReadVolumeLabel zeroes errno before the calls that can end here, so a 0 means libblkid gave no
// cause, and EIO stands in.
bool FailWithErrno() {
  SetLastErrorFromErrno(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace

bool ReadVolumeLabel(const std::string& device, std::string& label) {
  errno = 0;
  std::unique_ptr<blkid_struct_probe, ProbeFree> probe(blkid_new_probe_from_filename(device.c_str()));
  if (!probe) return FailWithErrno();
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
  errno = 0;
  const int found = blkid_do_safeprobe(probe.get());
  if (found == -1) return FailWithErrno();
  if (found != 0) {
    // 1: no file system; -2: signatures of more than one.
    SetLastError(kErrorUnrecognizedVolume);
    return false;
  }
  const char* value = nullptr;
  size_t length = 0;
  // The value points into the probe's memory, so it is copied before the probe is freed.
  label = blkid_probe_lookup_value(probe.get(), "LABEL", &value, &length) == 0 ? std::string(value) : std::string();
  return true;
}

}  // namespace platform
