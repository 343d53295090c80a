/*
 * Keeps the process-wide list of registered type libraries and shows it, together with the COM
 * classes, as registry keys under the classes root. RegisterTypeLib updates the list and announces
 * a change; FillClassesRoot, installed as the provider, writes the keys from the current list. The
 * find functions search the same list. A single mutex guards the list.
 */
#include "platform/com/type_library_registry.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/class_table.h"
#include "platform/com/guid_text.h"
#include "platform/registry/classes_root_view.h"
#include "platform/text/codepage.h"

namespace {

struct Registered {
  ComPtr<ITypeLib> library;
  GUID libid;
  uint16_t major;
  uint16_t minor;
  std::string path;  // system code page
};

struct Libraries {
  std::mutex lock;
  std::vector<Registered> entries;
};

Libraries& TheLibraries() {
  static Libraries* libraries = new Libraries;  // used until the process ends
  return *libraries;
}

platform::RegNode& Key(platform::RegNode& parent, const std::string& name) {
  platform::RegNode& key = parent.Child(name);
  // Marks the key present, so a key created without any value still counts as existing.
  key.set_present(true);
  return key;
}

void SetDefault(platform::RegNode& key, std::string text) {
  // REG_SZ data includes its terminating zero, so it is stored as part of the text.
  text.push_back('\0');
  key.SetValue({"", platform::kRegSz, std::move(text)});
}

void AddInterfaces(platform::RegNode& classes_root, ITypeLib& library) {
  for (uint32_t i = 0; i < library.GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    TYPEATTR* attributes = nullptr;
    // A type whose information or attributes cannot be had is skipped, and the rest are still
    // listed.
    if (FAILED(library.GetTypeInfo(i, info.Receive())) || FAILED(info->GetTypeAttr(&attributes))) continue;
    if (attributes->typekind == TKIND_INTERFACE || attributes->typekind == TKIND_DISPATCH) {
      BSTR name = nullptr;
      library.GetDocumentation(static_cast<int32_t>(i), &name, nullptr, nullptr, nullptr);
      SetDefault(Key(Key(classes_root, "Interface"), GuidToText(attributes->guid)), BstrToSystemText(name));
      SysFreeString(name);
    }
    info->ReleaseTypeAttr(attributes);
  }
}

void FillClassesRoot(platform::RegNode& classes_root) {
  for (const ComClassRegistration& entry : ListComClasses()) {
    const std::string clsid = GuidToText(entry.clsid);
    platform::RegNode& class_key = Key(Key(classes_root, "CLSID"), clsid);
    // A class without a ProgID keeps just its CLSID key, which the line above has created.
    if (entry.prog_id.empty()) continue;
    const std::string prog_id = platform::Utf8ToCp1252(entry.prog_id);
    SetDefault(Key(class_key, "ProgID"), prog_id);
    SetDefault(Key(Key(classes_root, prog_id), "CLSID"), clsid);
  }
  Libraries& libraries = TheLibraries();
  std::lock_guard hold(libraries.lock);
  for (const Registered& entry : libraries.entries) {
    char version[16];
    // Registry version keys are hexadecimal, so version 10.0 becomes "a.0". The longest,
    // "ffff.ffff", fits the buffer.
    std::snprintf(version, sizeof version, "%x.%x", entry.major, entry.minor);
    platform::RegNode& versions = Key(Key(Key(classes_root, "TypeLib"), GuidToText(entry.libid)), version);
    SetDefault(Key(Key(versions, "0"), "win32"), entry.path);
    AddInterfaces(classes_root, *entry.library);
  }
}

// The first registered library `matches`, with a new reference; null when
// none does.
template <class Match>
ITypeLib* FindRegistered(Match matches) {
  Libraries& libraries = TheLibraries();
  std::lock_guard hold(libraries.lock);
  for (const Registered& entry : libraries.entries) {
    if (matches(entry)) {
      // The reference is added under the lock; otherwise another thread could replace the entry
      // and free the library before the caller holds it.
      entry.library->AddRef();
      return entry.library.get();
    }
  }
  return nullptr;
}

}  // namespace

void InstallClassesRootView() {
  static std::once_flag installed;
  std::call_once(installed, [] { platform::SetClassesRootProvider(FillClassesRoot); });
  // Runs on every call, while the provider is installed once: each registration has to announce
  // its change.
  platform::ClassesRootChanged();
}

HRESULT RegisterTypeLib(ITypeLib* library, const char16_t* path, const char16_t*) {
  if (!library) return E_INVALIDARG;
  TLIBATTR* attributes = nullptr;
  if (FAILED(library->GetLibAttr(&attributes))) return E_INVALIDARG;
  // GUID and version are copied here, because the attributes may not be used after
  // ReleaseTLibAttr.
  Registered entry{ComPtr<ITypeLib>(library), attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, {}};
  library->ReleaseTLibAttr(attributes);
  if (path) platform::Utf16ToCodePage(path, platform::kSystemCodePage, entry.path);
  {
    Libraries& libraries = TheLibraries();
    std::lock_guard hold(libraries.lock);
    // Removes an entry with the same id and version, so registering again replaces it; other
    // versions stay side by side.
    std::erase_if(libraries.entries, [&](const Registered& old) {
      return old.libid == entry.libid && old.major == entry.major && old.minor == entry.minor;
    });
    libraries.entries.push_back(std::move(entry));
  }
  // Called after the lock is released: FillClassesRoot takes the same non-recursive mutex, so a
  // fill on this thread would block for good.
  InstallClassesRootView();
  return S_OK;
}

// Both version numbers must match exactly; with 1.0 registered, asking for 1.1 gives null.
ITypeLib* FindRegisteredTypeLib(const GUID& libid, uint16_t major, uint16_t minor) {
  return FindRegistered([&](const Registered& entry) {
    return entry.libid == libid && entry.major == major && entry.minor == minor;
  });
}

ITypeLib* FindRegisteredTypeLibByPath(const std::string& name) {
  // Entries registered without a path are never matched. If several share a path, the one
  // registered earliest wins.
  return FindRegistered([&](const Registered& entry) { return !entry.path.empty() && entry.path == name; });
}
