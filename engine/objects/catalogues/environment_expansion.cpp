/*
 * Copies the text in one pass from left to right; inserted values are not scanned again, so a "%"
 * inside a value starts no further reference.
 */
#include "engine/objects/catalogues/environment_expansion.h"

#include <cstdlib>
#include <cstring>
#include <string>

GStr ExpandEnvironmentReferences(const char* text) {
  std::string out;
  for (const char* at = text; *at;) {
    const char* end = *at == '%' ? strchr(at + 1, '%') : nullptr;
    if (!end || end == at + 1) {
      out += *at++;
      continue;
    }
    const std::string name(at + 1, end);
    if (const char* value = getenv(name.c_str())) {
      out += value;
      at = end + 1;
    } else {
      // Not a reference: its '%' stays, the closing one may open the next.
      out.append(at, end);
      // With X unset and P set to "v", "%X%P%" becomes "%Xv".
      at = end;
    }
  }
  return GStr(out.c_str(), static_cast<int>(out.size()));
}
