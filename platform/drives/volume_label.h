// The volume label of a file system, read from its device with libblkid.
//
// The label is read from the device itself, not from /dev/disk/by-label: that
// directory is made by udev, which many servers and containers lack. Reading
// needs read access to the device node (root, or the "disk" group).
#pragma once

#include <string>

namespace platform {

// Reads the label of the file system on `device` (a device node, or an image
// file) into `label`, as the file system stores it (normally UTF-8); a file
// system without a label gives "". False, with the last error set, when the
// device cannot be read (ERROR_NOT_READY without a medium, access denied, file
// not found) or holds no file system that can be recognised without doubt
// (ERROR_UNRECOGNIZED_VOLUME).
bool ReadVolumeLabel(const std::string& device, std::string& label);

}  // namespace platform
