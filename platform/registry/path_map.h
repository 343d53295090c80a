// Windows-style paths ("D:\data\in", "\\fs1\data\in") to Linux paths.
//
// Drive letters and network shares are mapped to directories by a registry
// key that the program names (SetPathMapKey): each value name is a prefix
// ("D:" or "\\fs1\data"), its REG_SZ data the directory standing in for it.
// Prefixes match without regard to case and only at a component boundary
// ("\\fs1\data" does not match "\\fs1\database"); the longest wins. The
// rest of the path follows the directory with every "\" turned into "/".
// A path with neither prefix only has its backslashes turned.
//
// Paths are text in the engine's code page, before and after.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry_store.h"

namespace platform {

// The key of the mappings, from the root ("HKEY_LOCAL_MACHINE\SOFTWARE\...");
// given at the start of main. Until then, or with a key that is no registry
// path, drives and shares have no mapping.
void SetPathMapKey(std::string_view key);

// True with the Linux path in `out`. False, with the last error set, for a
// drive (ERROR_PATH_NOT_FOUND) or share (ERROR_BAD_NET_PATH) without a mapping.
bool MapWindowsPath(std::string_view path, std::string& out, RegistryStore& store = RegistryStore::Default());

}  // namespace platform
