// The read-only views of the system that lie beneath the registry store's
// files (values in the files win over them):
// - HKEY_CLASSES_ROOT\.<ext> "Content Type" from a mime.types table (the
//   first type that lists an extension wins);
// - HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters
//   "Hostname" and "Domain" from the host name (split at its first dot);
// - HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion
//   "ProductName" from PRETTY_NAME of os-release, and an empty "CSDVersion";
// - the font table ...\CurrentVersion\Fonts from the font directory
//   (font_view.h).
// Missing source files give no values.
#pragma once

#include <memory>
#include <string>

#include "platform/registry/registry_tree.h"

namespace platform {

std::unique_ptr<RegNode> BuildSystemViews(const std::string& mime_types_path, const std::string& os_release_path,
                                          const std::string& font_dir);

}  // namespace platform
