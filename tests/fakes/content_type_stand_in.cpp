// The content types of extensions, for tests: "txt" is text/plain, all else
// application/octet-stream.
#include "engine/foundation/gstr.h"

GStr ContentTypeForExtension(const GStr& extension);

GStr ContentTypeForExtension(const GStr& extension) {
  return extension.CompareNoCase("txt") == 0 ? GStr("text/plain") : GStr("application/octet-stream");
}
