// The type libraries modules carry: their texts by module file name.
#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/type_library.h"
#include "platform/com/type_library_registry.h"
#include "platform/text/codepage.h"

namespace {

std::mutex& ModulesLock() {
  // A function-local static is built on first use, so a module may register its text during static
  // initialization.
  static std::mutex lock;
  return lock;
}
std::map<std::string, std::string>& ModuleTexts() {
  static std::map<std::string, std::string> texts;
  return texts;
}

}  // namespace

// Asks the dynamic linker which loaded object contains the address; empty when none does.
std::string ModuleFileName(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

bool AddModuleTypeLib(const void* address, std::string_view text) {
  const std::string module = ModuleFileName(address);
  if (module.empty()) return false;
  std::lock_guard hold(ModulesLock());
  // A second text for the same module replaces the first.
  ModuleTexts()[module] = std::string(text);
  return true;
}

HRESULT LoadTypeLibEx(const char16_t* file, REGKIND kind, ITypeLib** library) {
  if (!file || !library) return E_INVALIDARG;
  *library = nullptr;
  std::string path;
  platform::Utf16ToCodePage(file, platform::kCodePageUtf8, path);
  std::string carried;
  bool found = false;
  {
    std::lock_guard hold(ModulesLock());
    const auto it = ModuleTexts().find(path);
    if (it != ModuleTexts().end()) {
      // Copied so that parsing runs after the lock is released.
      carried = it->second;
      found = true;
    }
  }
  // The lookup is an exact string match on the name dladdr reported; any other path goes to
  // LoadTypeLib.
  const HRESULT hr = found ? LoadTypeLibFromText(carried, library) : LoadTypeLib(file, library);
  // The outcome of the registration does not change the returned result.
  if (SUCCEEDED(hr) && kind == REGKIND_REGISTER) RegisterTypeLib(*library, file, nullptr);
  return hr;
}
