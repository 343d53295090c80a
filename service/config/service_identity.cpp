/*
 * Supplies the service's name, with a default for a null pointer, checks names and builds the
 * display name.
 */
#include "service/config/service_identity.h"

#include <ctype.h>

const char kKestroVersion[] = KESTRO_VERSION;

namespace {
constexpr int kMaxServiceNameLength = 64;
}

GStr ServiceNameOrDefault(const char* name) { return GStr(name ? name : kDefaultServiceName); }

bool IsValidServiceName(const GStr& name) {
  if (name.IsEmpty() || name.GetLength() > kMaxServiceNameLength || name[0] == '.') return false;
  // unsigned char keeps isalnum within its defined range for bytes above 127.
  for (unsigned char c : name.view()) {
    if (!isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

GStr ServiceDisplayName(const GStr& name) { return GStr::Format("%s v %s", name.c_str(), kKestroVersion); }
