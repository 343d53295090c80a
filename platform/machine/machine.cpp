/*
 * Compares uname's machine name with x86_64; a failed call counts as no.
 */
#include "platform/machine/machine.h"

#include <sys/utsname.h>

#include <cstring>

namespace platform {

bool IsX86_64Machine() {
  utsname name = {};
  return uname(&name) == 0 && strcmp(name.machine, "x86_64") == 0;
}

}  // namespace platform
