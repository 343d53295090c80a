#include "platform/com/com_critical_section.h"

std::recursive_mutex& ProcessComCriticalSection() {
  static std::recursive_mutex* section = new std::recursive_mutex;  // used until the process ends
  return *section;
}
