/*
 * Finds type libraries by file name or by identifier and version. Both routes try the libraries
 * registered in the program first; the identifier route then takes a file name from the registry
 * and hands it to LoadTypeLib, which reads the file and parses its text.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/com/guid_text.h"
#include "platform/com/type_library.h"
#include "platform/com/type_library_registry.h"
#include "platform/registry/registry_store.h"
#include "platform/text/codepage.h"

HRESULT LoadTypeLib(const char16_t* file, ITypeLib** library) {
  if (!file || !library) return E_INVALIDARG;
  *library = nullptr;
  std::string path;
  platform::Utf16ToCodePage(file, platform::kCodePageUtf8, path);
  if (path.find('/') == std::string::npos) {
    std::string name;
    platform::Utf16ToCodePage(file, platform::kSystemCodePage, name);
    if ((*library = FindRegisteredTypeLibByPath(name))) return S_OK;
  }
  // Binary mode passes the bytes to the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) return TYPE_E_CANTLOADLIBRARY;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return TYPE_E_CANTLOADLIBRARY;
  return LoadTypeLibFromText(text.str(), library);
}

HRESULT LoadRegTypeLib(const GUID& libid, uint16_t major, uint16_t minor, LCID, ITypeLib** library) {
  if (!library) return E_INVALIDARG;
  *library = FindRegisteredTypeLib(libid, major, minor);
  if (*library) return S_OK;
  char version[16];
  // Version parts are written in hexadecimal, so 1.10 looks up the key "1.a".
  std::snprintf(version, sizeof version, "%x.%x", major, minor);
  const auto view = platform::RegistryStore::Default().Snapshot();
  const platform::RegNode* key =
      view->Find({"HKEY_CLASSES_ROOT", "TypeLib", GuidToText(libid), version, "0", "win32"});
  const platform::RegValue* file = key ? key->FindValue("") : nullptr;
  if (!file || !platform::IsRegStringType(file->type)) return TYPE_E_LIBNOTREGISTERED;
  // Registry strings may be stored with their terminating NUL, so trailing ones are cut from this
  // copy.
  std::string path = file->data;
  while (!path.empty() && path.back() == '\0') path.pop_back();
  std::u16string wide;
  platform::CodePageToUtf16(path, platform::kSystemCodePage, wide);
  // A value without a slash is therefore looked up among the registered names before it is opened
  // as a file.
  return LoadTypeLib(wide.c_str(), library);
}
