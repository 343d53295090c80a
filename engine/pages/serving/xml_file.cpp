// An XML or XSL file served as the request's answer or inside a page.
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/serving/url_resource.h"
#include "engine/pages/xmlfiles/gxml_file.h"

void UrlResource::ServeXML() {
  const TraceScope trace("GUrlResource::ServeXML");
  const refptr<GXMLFile> file = GXMLFile::Find(path_, physical_file_.IsEmpty() ? nullptr : physical_file_.c_str(), nullptr);
  if (!file || file->IsNotFound()) {
    ErrNotFound(file.get());
    return;
  }
  file->RethrowException();
  ServeRaw();
}
