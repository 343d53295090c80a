// The process's table of in-process classes.
// Registered classes show under HKEY_CLASSES_ROOT (type_library_registry.h).
//
// Classes register by CLSID and ProgID (the ProgID matches without regard to
// case, as registry keys do); no shared object is ever loaded and only the
// in-process server context is served. No object runs for GetActiveObject
// to find: other processes' objects are out of reach, and no class of this
// process registers a running object.
// Every call is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/unknown.h"

// Makes a new object and answers `iid` of it (QueryInterface's contract).
using ComClassFactory = std::function<HRESULT(const IID& iid, void** object)>;

struct ComClassRegistration {
  CLSID clsid;
  std::string prog_id;  // may be empty
  ComClassFactory factory;
};

// False when the CLSID or the ProgID is taken already (nothing changes).
bool RegisterComClass(ComClassRegistration registration);
// The registered classes, in registration order (for the registry's view).
std::vector<ComClassRegistration> ListComClasses();

// CO_E_CLASSSTRING for a ProgID no class has.
HRESULT CLSIDFromProgID(const char16_t* prog_id, CLSID* clsid);
// The ProgID in memory from CoTaskMemAlloc; REGDB_E_CLASSNOTREG for an
// unregistered CLSID or a class without ProgID.
HRESULT ProgIDFromCLSID(const CLSID& clsid, char16_t** prog_id);
// The braced text only: CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(const char16_t* text, CLSID* clsid);
// The braced text only: CO_E_IIDSTRING for anything else.
HRESULT IIDFromString(const char16_t* text, IID* iid);

// REGDB_E_CLASSNOTREG for an unregistered CLSID or a context without
// CLSCTX_INPROC_SERVER; CLASS_E_NOAGGREGATION for an outer object;
// otherwise the factory's answer.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** object);
constexpr HRESULT CLASS_E_NOAGGREGATION = Hr(0x80040110u);

// MK_E_UNAVAILABLE: no object runs (see above).
HRESULT GetActiveObject(const CLSID& clsid, void* reserved, IUnknown** object);
