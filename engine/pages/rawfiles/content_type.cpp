/*
 * Picks a content type by extension, asking the class registry first and a short built-in list
 * second.
 */
#include "engine/pages/rawfiles/content_type.h"

#include <strings.h>

#include "engine/foundation/registry/gregkey.h"

GStr ContentTypeOfName(const GStr& name) {
  const int dot = name.ReverseFind('.');
  if (dot < 0) return GStr(kOctetStream);
  // Keeps the dot: "a.tar.gz" gives ".gz".
  const GStr extension = name.Mid(dot);
  GRegKey key(HKEY_CLASSES_ROOT, extension.c_str());
  GStr type(key.GetString("Content Type", kOctetStream));
  // A registered octet-stream type counts as none, so ".js" and ".css" still get their text types.
  if (type != kOctetStream) return type;
  if (strcasecmp(extension.c_str(), ".js") == 0) return GStr("text/javascript");
  if (strcasecmp(extension.c_str(), ".css") == 0) return GStr("text/css");
  return type;
}
