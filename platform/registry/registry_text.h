// The text form of the registry store: the version-5 .reg export format.
//
//   Windows Registry Editor Version 5.00
//   ; a comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\App]
//   "Loglevel"=dword:00000003
//   "Logfile"="/var/log/app/app_%Y-%m.log"
//   @="the default value"
//   "old"=-                     (deletes the value)
//   [-HKEY_LOCAL_MACHINE\SOFTWARE\Old]   (deletes the key and all below it)
//
// Files are read as UTF-8 (a byte-order mark is allowed) or as UTF-16LE with
// its byte-order mark, as Windows writes them; they are written as UTF-8.
// Strings ("..." with the escapes \\ and \") are converted to the engine's
// code page; hex(1), hex(2) and hex(7) data are UTF-16LE in files. Hex lists
// may continue over lines that end in a backslash. For files written by hand
// two readable forms are read too (the writer never writes them):
//   "Mounts"=multi_sz:"\\\\fs1\\data","\\\\fs2\\pub"
//   "EventMessageFile"=expand_sz:"%SystemRoot%\\x.dll"
// Root names may be written short (HKLM, HKCR, HKCU, HKU, HKCC) and are held in their long form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_tree.h"

namespace platform {

constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";

// Splits "ROOT\key\sub" into its names, the root in its long form. A path
// may be the root alone. False, with a message, for an unknown root, an
// empty name (a doubled or trailing backslash), or a key deeper or a name
// longer than the registry allows (see CheckRegistryPath).
bool SplitRegistryPath(std::string_view path, std::vector<std::string>& names, std::string& error);
std::string JoinRegistryPath(const std::vector<std::string>& names);

struct RegParseError {
  int line = 0;
  std::string message;
};

// Reads the bytes of a .reg file into a layer (the children of `layer` are
// the roots). An empty file, or one holding only blanks, is an empty layer.
// On a malformed line returns false with the line number and what is wrong;
// the layer is then incomplete and must be discarded.
bool ParseRegText(std::string_view bytes, RegNode& layer, RegParseError& error);

// The .reg text (UTF-8) of a layer or a view: the header, then each key that
// exists or is deleted, in case-insensitive order, with its values in order.
std::string FormatRegText(const RegNode& layer);

// The same for one key and everything below it; `path` names the key.
std::string FormatRegKeyTree(const RegNode& key, const std::string& path);

// One value as its .reg line ("name"=data), UTF-8, without the line end.
std::string FormatRegValue(const RegValue& value);

}  // namespace platform
