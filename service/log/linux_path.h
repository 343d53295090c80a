// Paths from the configuration as this machine's paths: "\" separates
// components, and a Windows drive ("D:\logs") or share ("\\fs1\data") prefix
// becomes the directory that the registry's PathMap names for it.
#pragma once

#include "engine/foundation/text/gstr.h"

// The Linux path of a configured one. A drive or share without a mapping
// keeps its prefix with "\" turned into "/" (so that what fails to open names
// the configured path).
GStr LinuxPath(const GStr& configured);
