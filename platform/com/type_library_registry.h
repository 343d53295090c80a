// Type libraries registered in this process (RegisterTypeLib), and the
// object model's view of HKEY_CLASSES_ROOT, which shows them and the class
// table beneath the registry files:
//   <ProgID>\CLSID = {CLSID}, CLSID\{CLSID}\ProgID = <ProgID>,
//   Interface\{IID} = <interface name>,
//   TypeLib\{LIBID}\<major>.<minor>\0\win32 = <file> (hexadecimal version;
//   empty for a library compiled into the program).
// LoadRegTypeLib answers a registered library before it asks the registry,
// and LoadTypeLib of a bare file name one registered under that name: the
// libraries the program carries stand where Windows keeps its own, in the
// system directory.
#pragma once

#include <string>

#include "platform/com/type_info.h"

// Registers `library` (a reference is kept) with the file it was read from,
// null for one compiled in. A library of the same LIBID and version replaces
// the earlier one.
HRESULT RegisterTypeLib(ITypeLib* library, const char16_t* path, const char16_t* help_directory);
// The registered library of that LIBID and version, with a new reference;
// null when none is.
ITypeLib* FindRegisteredTypeLib(const GUID& libid, uint16_t major, uint16_t minor);
// The library registered with the file name `name` (system code page), with
// a new reference; null when none is.
ITypeLib* FindRegisteredTypeLibByPath(const std::string& name);
// Installs the HKEY_CLASSES_ROOT view (done by the first registration of a
// class or library).
void InstallClassesRootView();
