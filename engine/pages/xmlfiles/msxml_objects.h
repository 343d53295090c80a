// Making MSXML objects the way the engine makes every COM object: by the
// class of the newest MSXML version (GGlobal::FindMSXMLClass), in-process.
#pragma once

#include "engine/com/gcom_obj_instance.h"
#include "platform/com/unknown.h"

// A new "FreeThreadedDOMDocument", "XSLTemplate", ... object; S009/S011/S010
// as the COM bridge raises them.
refptr<GComObjInstance> NewMsxmlObject(const char* object_name);
// The interface `iid` of `object`; null when it has none.
template <class Interface>
ComPtr<Interface> InterfaceOf(GComObjInstance& object, const IID& iid) {
  return ComPtr<Interface>::Attach(static_cast<Interface*>(object.QueryInterface(iid)));
}
// The installed MSXML major version (6 with ours).
int MsxmlVersion();
// True when `result` failed; then ThrowComError with `method`.
void CheckComCall(HRESULT result, const char* method);
