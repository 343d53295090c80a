#include "service/queue/content_type.h"

#include "engine/foundation/registry/gregkey.h"

GStr ContentTypeForExtension(const GStr& extension) {
  GRegKey key(HKEY_CLASSES_ROOT, ("." + extension).c_str());
  return key.GetString("Content Type", "application/octet-stream");
}

const GStr& SettleContentType(GFileEntry& entry, const GSourceSettings& settings) {
  if (!entry.content_type.IsEmpty()) return entry.content_type;
  GStr extension;
  if (!settings.content_type.IsEmpty()) {
    entry.content_type = settings.content_type;
  } else if (FileExtension(entry.name, extension)) {
    entry.content_type = ContentTypeForExtension(extension);
  } else {
    entry.content_type = "application/octet-stream";
  }
  return entry.content_type;
}
