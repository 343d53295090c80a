// Type libraries: our own line-oriented text, its reader, and the loading
// calls (LoadTypeLib from a file, LoadRegTypeLib through the registry).
//
// The text, one declaration per line; "#" starts a comment, blank lines and
// indentation do not count, names are matched without regard to case:
//
//   library <Name> {LIBID} <major>.<minor>
//   enum <Name> [restricted]
//     <Name> = <integer> [restricted]
//     inherits <Enum>
//   end
//   interface <Name> {IID} [dispatch] [dual] [restricted]
//     inherits <Interface>
//     method|propget|propput|propputref <dispid> <type> <Name>(<parameters>) [restricted]
//     property <dispid> <type> <Name> [readonly] [restricted]
//     const <type> <Name> = <integer or "text">
//   end
//   alias <Name> = <type>
//   coclass <Name> {CLSID} <ProgID> <Interface>
//
// The library line comes first. A parameter is "[flags] <type> <name>",
// the flags among in, out, retval and optional ("[in, out]"); parameters are
// separated by commas. A type is a base name (void, HRESULT, SCODE, short,
// long, int, hyper, char, byte, ushort, ulong, uint, uhyper, float, double,
// currency, date, decimal, BSTR, bool, VARIANT, IUnknown, IDispatch), a
// name declared in the library (enum, interface, alias; before or after
// its use), or SAFEARRAY(<type>); each "*" after it adds a pointer level.
// Dispids are decimal or 0x-hexadecimal. Enumeration members are long
// constants. A method's optional count is the number of its parameters
// flagged optional.
//
// A Windows binary library (beginning "MSFT" or "SLTG") answers
// TYPE_E_UNSUPFORMAT, and so does a text that breaks the grammar.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/type_info.h"

enum REGKIND : int32_t { REGKIND_DEFAULT = 0, REGKIND_REGISTER = 1, REGKIND_NONE = 2 };

// Reads a library from its text; on failure `error` says "line <n>: <what>".
HRESULT LoadTypeLibFromText(std::string_view text, ITypeLib** library, std::string* error = nullptr);
// Reads the file (UTF-16 path); TYPE_E_CANTLOADLIBRARY when it cannot be read.
// A bare file name ("activeds.tlb") names first a library the program
// registered under that name (type_library_registry.h).
HRESULT LoadTypeLib(const char16_t* file, ITypeLib** library);
// The library registered under HKEY_CLASSES_ROOT\TypeLib\{LIBID}\<major>.<minor>
// (hexadecimal)\0\win32, whose default value names its file;
// TYPE_E_LIBNOTREGISTERED when there is no such key.
HRESULT LoadRegTypeLib(const GUID& libid, uint16_t major, uint16_t minor, LCID lcid, ITypeLib** library);

// Libraries carried by modules, as a Windows module carries its type
// library as a resource: a program declares the text of the library its
// module (the executable or shared object holding `address`) carries; false
// when no module holds `address`.
bool AddModuleTypeLib(const void* address, std::string_view text);
// The file name of the module holding `address`; "" when none does.
std::string ModuleFileName(const void* address);
// The library the module `file` carries, else the file read as LoadTypeLib
// reads it; REGKIND_REGISTER also registers it (type_library_registry.h).
HRESULT LoadTypeLibEx(const char16_t* file, REGKIND kind, ITypeLib** library);
