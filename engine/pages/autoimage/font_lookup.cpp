/*
 * Finds a TrueType font file by trying the names of a comma-separated list, in order, against the
 * registry's font table. The first name with a value decides, and its value is turned into a UTF-8
 * path. Failures leave as thrown GFatalExc pointers, so handlers have to catch the pointer type.
 */
#include "engine/pages/autoimage/font_lookup.h"

#include <string_view>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/registry/host_identity.h"
#include "platform/registry/path_map.h"
#include "platform/registry/registry_store.h"
#include "platform/text/codepage.h"

namespace {

constexpr char kFontKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

[[noreturn]] void Raise(refptr<GErrMsg> error) { throw new GFatalExc(error.get()); }

[[noreturn]] void RaiseInvalidKey(GRegKey& key) {
  refptr<GErrMsg> error = new GErrMsg('C', 1);
  error->SetAttr("name", GStr::Format("HKEY_LOCAL_MACHINE\\%s", kFontKey).c_str());
  error->SetAttr("reason", key.GetErrorText());
  error->SetAttr("user", GetUserIdentity(true, false).c_str());
  Raise(error);
}

// The file system's path of a table value (code-page text).
std::string FontPath(std::string_view value) {
  std::string path;
  if (value.starts_with('/')) {
    path = value;
  } else if (value.starts_with('\\') || (value.size() > 1 && value[1] == ':')) {
    // A Windows path that the map does not cover is kept as written.
    if (!platform::MapWindowsPath(value, path)) path = value;
  } else {
    path = platform::RegistryStore::Default().paths().font_dir + "/" + std::string(value);
    // With the font directory "/fonts", the value "sub\arial.ttf" becomes "/fonts/sub/arial.ttf".
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
  }
  return platform::Cp1252ToUtf8(path);
}

}  // namespace

std::string FindFontFile(const GStr& font_list, const GStr& style) {
  GRegKey key(HKEY_LOCAL_MACHINE, kFontKey);
  if (!key.IsOpen()) RaiseInvalidKey(key);
  const std::string_view list = font_list.view();
  // The <= gives an empty list one pass and a trailing comma an empty last name. For
  // "Arial,Verdana" (13 bytes) start goes 0, 6, 14 and the loop ends.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    GStr value_name(std::string(list.substr(start, end - start)).c_str());
    start = end + 1;
    // "Arial" with the style "Bold" is looked up as "Arial Bold (TrueType)"; there is no second
    // try without the style.
    if (!style.IsEmpty()) value_name += GStr(" ") + style;
    value_name += GStr(" (TrueType)");
    TraceLine("Looking for font '%s'", value_name.c_str());
    // The null default tells a missing value from a present one; a miss moves on to the next name.
    if (const char* value = key.GetString(value_name.c_str(), nullptr)) {
      std::string path = FontPath(value);
      TraceLine("Font '%s' maps to truetype font file %s", font_list.c_str(), path.c_str());
      return path;
    }
  }
  refptr<GErrMsg> error = new GErrMsg('W', 19);
  error->SetAttr("font", font_list.c_str());
  Raise(error);
}
