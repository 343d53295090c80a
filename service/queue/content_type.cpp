#include "service/queue/content_type.h"

#include "engine/foundation/registry/gregkey.h"

GStr ContentTypeForExtension(const GStr& extension) {
  GRegKey key(HKEY_CLASSES_ROOT, ("." + extension).c_str());
  return key.GetString("Content Type", "application/octet-stream");
}
