// ADsGetObject and ADsOpenObject: the provider a path names, and its object.
#include <string>

#include "platform/adsi/directory_object.h"
#include "platform/com/error_info.h"

namespace {

constexpr char kLdapPrefix[] = "LDAP://";
// The providers Windows has and this system cannot: they need Windows'
// own account and service databases.
constexpr const char* kWindowsProviders[] = {"WinNT", "GC", "NDS", "NWCOMPAT", "IIS", "ADs"};

// Leaves `description` as the thread's error information and returns `result` unchanged, so
// callers can return the call itself. Without an info object the code is still returned.
HRESULT Fail(HRESULT result, const std::string& description) {
  if (IErrorInfo* info = MakeErrorInfo("ADsGetObject", description)) {
    SetErrorInfo(0, info);
    info->Release();
  }
  return result;
}

HRESULT UnknownProvider(const std::string& path) {
  const std::string provider = path.substr(0, path.find(':'));
  for (const char* windows_only : kWindowsProviders) {
    if (provider == windows_only) {
      return Fail(E_NOTIMPL, "The ADSI provider \"" + provider +
                                 ":\" exists only on Windows. This system has the LDAP provider only (LDAP://).");
    }
  }
  return Fail(MK_E_SYNTAX, "\"" + provider + ":\" names no ADSI provider. This system has the LDAP provider only "
                                             "(LDAP://, upper case).");
}

}  // namespace

HRESULT ADsGetObject(const char16_t* path, const IID& iid, void** object) {
  return ADsOpenObject(path, nullptr, nullptr, 0, iid, object);
}

HRESULT ADsOpenObject(const char16_t* path, const char16_t* user, const char16_t* password, uint32_t,
                      const IID& iid, void** object) {
  if (!path || !object) return E_POINTER;
  *object = nullptr;
  // Clears what an earlier call left, so that a failure without a description of its own is not
  // read together with an old one.
  SetErrorInfo(0, nullptr);
  RegisterAdsiTypeLibrary();
  const std::string text = adsi::Utf16ToUtf8(path);
  // The -1 leaves out the literal's terminating null: 7 characters are compared.
  if (text.compare(0, sizeof kLdapPrefix - 1, kLdapPrefix) != 0) return UnknownProvider(text);
  adsi::Binding binding;
  const HRESULT parsed = adsi::ParseLdapPath(std::string_view(text).substr(sizeof kLdapPrefix - 1), binding.path);
  if (FAILED(parsed)) return parsed;
  if (user) binding.credentials.user = adsi::Utf16ToUtf8(user);
  if (password) binding.credentials.password = adsi::Utf16ToUtf8(password);
  // A schema class has an object type of its own; the other three targets are all entries, which
  // OpenDirectoryEntry tells apart by the target.
  if (binding.path.target == adsi::PathTarget::kSchemaClass) return adsi::OpenSchemaClass(std::move(binding), iid, object);
  return adsi::OpenDirectoryEntry(std::move(binding), iid, object);
}
