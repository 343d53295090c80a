/*
 * Looks up and records in one insert under the lock, so of several threads offering equal texts
 * just one gets true.
 */
#include "engine/httpd/mapping/once_per_text.h"

bool OncePerText::First(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  return seen_.insert(text).second;
}
