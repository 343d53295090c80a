/*
 * Keeps the registered classes in one list behind a mutex and answers look-ups by scanning it.
 * RegisterComClass adds an entry; the ProgID and CLSID functions translate between its two names,
 * and CoCreateInstance finds the entry and runs its factory. ProgIDFromCLSID and CoCreateInstance
 * copy what they need under the lock and finish after releasing it.
 */
#include "platform/com/class_table.h"

#include <cstring>
#include <mutex>

#include "platform/com/guid_text.h"
#include "platform/com/name_case.h"
#include "platform/com/type_library_registry.h"
#include "platform/registry/classes_root_view.h"
#include "platform/com/variant.h"
#include "platform/text/codepage.h"

namespace {

struct Tables {
  std::mutex lock;
  std::vector<ComClassRegistration> classes;
};

Tables& TheTables() {
  static Tables* tables = new Tables;  // used until the process ends
  return *tables;
}

std::string Narrow(const char16_t* text) {
  std::string narrow;
  if (text) platform::Utf16ToCodePage(text, platform::kCodePageUtf8, narrow);
  return narrow;
}

// The caller must hold the lock and stop using the pointer before releasing it, as a later
// registration can reallocate the vector.
const ComClassRegistration* FindByClsid(const Tables& tables, const CLSID& clsid) {
  for (const auto& entry : tables.classes) {
    if (entry.clsid == clsid) return &entry;
  }
  return nullptr;
}

}  // namespace

bool RegisterComClass(ComClassRegistration registration) {
  Tables& tables = TheTables();
  std::lock_guard hold(tables.lock);
  for (const auto& entry : tables.classes) {
    if (entry.clsid == registration.clsid) return false;
    // Classes without a ProgID don't clash with one another; their CLSIDs must still differ.
    if (!registration.prog_id.empty() && SameNameNoCase(entry.prog_id, registration.prog_id)) return false;
  }
  tables.classes.push_back(std::move(registration));
  // Runs with the lock held, and std::mutex isn't recursive, so nothing called from here may enter
  // the table on this thread.
  InstallClassesRootView();
  return true;
}

// Returns a copy, so the caller can walk it without the lock.
std::vector<ComClassRegistration> ListComClasses() {
  Tables& tables = TheTables();
  std::lock_guard hold(tables.lock);
  return tables.classes;
}

HRESULT CLSIDFromProgID(const char16_t* prog_id, CLSID* clsid) {
  if (!prog_id || !clsid) return E_INVALIDARG;
  const std::string wanted = Narrow(prog_id);
  Tables& tables = TheTables();
  std::lock_guard hold(tables.lock);
  for (const auto& entry : tables.classes) {
    if (!entry.prog_id.empty() && SameNameNoCase(entry.prog_id, wanted)) {
      *clsid = entry.clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, char16_t** prog_id) {
  if (!prog_id) return E_INVALIDARG;
  *prog_id = nullptr;
  std::string name;
  {
    Tables& tables = TheTables();
    std::lock_guard hold(tables.lock);
    const ComClassRegistration* entry = FindByClsid(tables, clsid);
    if (!entry || entry->prog_id.empty()) return REGDB_E_CLASSNOTREG;
    name = entry->prog_id;
  }
  std::u16string wide;
  platform::CodePageToUtf16(name, platform::kCodePageUtf8, wide);
  // The extra character is for the NUL, which c_str() supplies to the copy below.
  auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  *prog_id = copy;
  return S_OK;
}

HRESULT CLSIDFromString(const char16_t* text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  return ParseGuidText(Narrow(text), *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(const char16_t* text, IID* iid) {
  if (!text || !iid) return E_INVALIDARG;
  return ParseGuidText(Narrow(text), *iid) ? S_OK : CO_E_IIDSTRING;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // A bit test: context 5 (in-process or local server) passes, 4 (local server alone) doesn't.
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  ComClassFactory factory;
  {
    Tables& tables = TheTables();
    std::lock_guard hold(tables.lock);
    const ComClassRegistration* entry = FindByClsid(tables, clsid);
    if (!entry) return REGDB_E_CLASSNOTREG;
    // The factory is copied so that it runs without the lock; it may then create or register other
    // classes itself without deadlocking.
    factory = entry->factory;
  }
  return factory(iid, object);
}

HRESULT GetActiveObject(const CLSID&, void*, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return MK_E_UNAVAILABLE;
}
