/*
 * Expands a move's target directory and compares it with the watched one by path text alone,
 * without asking the file system.
 */
#include "service/config/move_target.h"

#include <filesystem>

#include "engine/foundation/time/gtime.h"
#include "service/config/action_directory.h"

bool MoveReachesWatchedTree(const GStr& section_directory, bool recursive, const GStr& argument) {
  GStr pattern;
  if (!ActionDirectory(section_directory, argument, pattern)) return false;
  const std::filesystem::path target = std::filesystem::path(GTime().Format(pattern).c_str()).lexically_normal();
  // Joining "" adds a trailing slash, which the target already has; without it equal directories
  // would differ.
  const std::filesystem::path watched = (std::filesystem::path(section_directory.c_str()) / "").lexically_normal();
  if (target == watched) return true;
  if (!recursive) return false;
  const std::filesystem::path relative = target.lexically_relative(watched);
  return !relative.empty() && *relative.begin() != "..";
}
