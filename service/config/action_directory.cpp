#include "service/config/action_directory.h"

#include <string>

#include "platform/registry/path_map.h"

bool ActionDirectory(const GStr& section_directory, const GStr& argument, GStr& directory) {
  const bool absolute = argument.Left(1) == "/" || argument.Left(1) == "\\" ||
                        (argument.GetLength() >= 2 && argument[1] == ':');
  // A relative directory is never a drive or share: its mapping only turns "\" into "/".
  std::string mapped;
  if (!platform::MapWindowsPath(argument.view(), mapped)) return false;
  GStr dir = absolute ? GStr(mapped) : section_directory + "/" + GStr(mapped);
  if (dir.Right(1) != "/") dir += '/';
  directory = dir;
  return true;
}
