#include "platform/text/process_locale.h"

#include <clocale>

namespace platform {
namespace {

std::shared_mutex& LocaleMutex() {
  // Never destroyed: a thread may still connect while the process exits.
  static auto* mutex = new std::shared_mutex;
  return *mutex;
}

}  // namespace

ProcessLocaleChange::ProcessLocaleChange() : lock_(LocaleMutex()) {}

std::optional<std::string> SteadyProcessLocaleName() {
  std::shared_lock lock(LocaleMutex(), std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  const char* name = std::setlocale(LC_ALL, nullptr);
  return std::string(name ? name : "");
}

}  // namespace platform
