/*
 * Holds the text from which the type library of IRequest is loaded. The interface's GUID must
 * equal IID_IRequest, by which Load looks it up; the library's own differs in its last digit.
 */
#include "engine/script/irequest.h"

const char kRequestTypeLibrary[] = R"(library RequestLib {5C8A31E0-2F4B-4E7D-9A61-3B0E7C52D418} 1.0
interface IRequest {5C8A31E0-2F4B-4E7D-9A61-3B0E7C52D419} dispatch dual
  method 1 HRESULT GetVariable(BSTR name, [out, retval] VARIANT* value)
  method 2 HRESULT SetVariable(BSTR name, VARIANT value, [out, retval] bool* done)
  method 3 HRESULT Write(BSTR text, [out, retval] bool* done)
  method 4 HRESULT Sleep(long milliseconds, [out, retval] bool* done)
  method 5 HRESULT IsClientConnected([out, retval] bool* connected)
  method 6 HRESULT Eval(BSTR expression, [out, retval] VARIANT* value)
end
)";
