/*
 * Repeats the slash replacement until a pass finds no doubled slash.
 */
#include "engine/core/request/text/request_path.h"

GStr NormalizePathInfo(GStr path) {
  path.Replace('\\', '/');
  while (path.Replace("//", "/") > 0) {
  }
  return path;
}
