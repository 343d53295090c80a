/*
 * Creates in-process MSXML objects through the application's COM map and turns failed COM calls
 * into engine errors.
 */
#include "engine/pages/xmlfiles/msxml_objects.h"

#include "engine/com/com_map.h"
#include "engine/com/com_variant.h"
#include "engine/foundation/errors/assertion.h"

refptr<GComObjInstance> NewMsxmlObject(const char* object_name) {
  refptr<GComClass> klass = ApplicationComMap().FindMSXMLClass(object_name);
  G_ASSERT(klass != nullptr, "msxml");
  return klass->CreateInstance(CLSCTX_INPROC_SERVER);
}

int MsxmlVersion() {
  // A version of 0 is read as not yet probed; the lookup is made for its side effect.
  if (ApplicationComMap().GetMSXMLVersion() == 0) ApplicationComMap().FindMSXMLClass("DOMDocument");  // the probe
  return ApplicationComMap().GetMSXMLVersion();
}

void CheckComCall(HRESULT result, const char* method) {
  if (FAILED(result)) ThrowComError(result, method);
}
