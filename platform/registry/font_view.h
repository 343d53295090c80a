// The Windows font table (HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows
// NT\CurrentVersion\Fonts) as a read-only view over a font directory.
//
// Values are named "<family>[ Bold] (TrueType)" and hold the font file's path
// relative to the directory (the stand-in for the Windows font folder). The
// DejaVu families stand for themselves and for the Windows families that
// templates name: Tahoma, Verdana, Arial and MS Sans Serif as DejaVu Sans,
// Times New Roman as DejaVu Serif, Courier New as DejaVu Sans Mono. A value
// is present only while its file is. The key is present while the directory
// is: a directory without these fonts reads as "no matching font", a missing
// directory as no font table at all.
#pragma once

#include <string>

#include "platform/registry/registry_tree.h"

namespace platform {

// The key's path from the root, as the view adds it.
inline constexpr const char* kFontTableKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

void AddFontTable(RegNode& root, const std::string& font_dir);

}  // namespace platform
