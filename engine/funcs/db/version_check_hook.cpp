/*
 * Keeps one callback for the whole process in a function-local static; running it while none is
 * set does nothing.
 */
#include "engine/funcs/db/version_check_hook.h"

#include <utility>

namespace dbfuncs {

namespace {

std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SetVersionCheckedHook(std::function<void()> hook) { Hook() = std::move(hook); }

void RunVersionCheckedHook() {
  if (Hook()) Hook()();
}

}  // namespace dbfuncs
