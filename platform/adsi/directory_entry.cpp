// Entries of the directory (and the root entry) as IADs objects.
#include <algorithm>

#include "platform/adsi/directory_object.h"

namespace adsi {
namespace {

// An entry, identified by dn_; an empty dn_ is the root entry. Methods that use the cache hold
// lock_, while get_Name, get_ADsPath and get_Parent read only dn_ and binding_, which no method
// here changes.
class DirectoryEntry final : public DirectoryObject<IADs> {
 public:
  DirectoryEntry(Binding binding, std::string dn) : DirectoryObject(std::move(binding)), dn_(std::move(dn)) {}

  HRESULT get_Name(BSTR* name) override { return GiveText(IsRoot() ? "rootDSE" : FirstComponent(dn_), name); }
  HRESULT get_Class(BSTR* name) override {
    std::lock_guard hold(lock_);
    const std::string found = ClassName();
    return found.empty() ? E_ADS_PROPERTY_NOT_FOUND : GiveText(found, name);
  }
  HRESULT get_GUID(BSTR* guid) override {
    std::lock_guard hold(lock_);
    const DirectoryAttribute* uuid = FindAttribute(cache_.attributes(), "entryUUID");
    if (!uuid || uuid->values.empty()) return E_ADS_PROPERTY_NOT_FOUND;
    // Works on a copy, so the cached value keeps its hyphens: 36 characters become 32.
    std::string digits = uuid->values.front();
    std::erase(digits, '-');
    return GiveText(digits, guid);
  }
  HRESULT get_ADsPath(BSTR* path) override {
    return GiveText(IsRoot() ? EntryPath(binding_.path, "rootDSE") : EntryPath(binding_.path, dn_), path);
  }
  HRESULT get_Parent(BSTR* path) override { return GiveText(ParentPath(binding_.path, dn_), path); }
  HRESULT get_Schema(BSTR* path) override {
    std::lock_guard hold(lock_);
    const std::string found = ClassName();
    return found.empty() ? E_ADS_PROPERTY_NOT_FOUND : GiveText(SchemaClassPath(binding_.path, found), path);
  }
  HRESULT SetInfo() override {
    std::lock_guard hold(lock_);
    // With nothing noted there is no need to connect.
    if (cache_.changes().empty()) return S_OK;
    std::unique_ptr<LdapConnection> connection;
    HRESULT done = LdapConnection::Open(binding_.path, binding_.credentials, connection);
    if (SUCCEEDED(done)) done = connection->Modify(dn_, cache_.changes());
    // Only after success: a failed change stays noted, and the next SetInfo sends it again.
    if (SUCCEEDED(done)) cache_.ForgetChanges();
    return done;
  }

 private:
  bool IsRoot() const { return dn_.empty(); }
  // The structural class, else the most specific one listed (the last).
  std::string ClassName() {
    // Callers hold lock_. Empty when loading fails or neither attribute has a value, which
    // get_Class and get_Schema answer with E_ADS_PROPERTY_NOT_FOUND.
    if (FAILED(Loaded())) return {};
    for (const char* name : {"structuralObjectClass", "objectClass"}) {
      const DirectoryAttribute* classes = FindAttribute(cache_.attributes(), name);
      if (classes && !classes->values.empty()) return classes->values.back();
    }
    return {};
  }
  HRESULT Refresh() override {
    std::unique_ptr<LdapConnection> connection;
    // Read into a local first, so that a failed read leaves the cache as it was.
    DirectoryAttributes attributes;
    HRESULT read = LdapConnection::Open(binding_.path, binding_.credentials, connection);
    if (SUCCEEDED(read)) read = connection->ReadEntry(dn_, attributes);
    if (SUCCEEDED(read)) cache_.Load(std::move(attributes));
    return read;
  }

  // Kept apart from binding_.path.dn, which is empty when the path named only a server.
  const std::string dn_;
};

}  // namespace

HRESULT OpenDirectoryEntry(Binding binding, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  std::string dn = binding.path.dn;
  if (binding.path.target == PathTarget::kRootDse) dn.clear();
  // A path with only a server has no DN, so the server is asked for its default one; the
  // connection closes at the end of this block.
  if (binding.path.target == PathTarget::kNamingContext) {
    std::unique_ptr<LdapConnection> connection;
    HRESULT found = LdapConnection::Open(binding.path, binding.credentials, connection);
    if (SUCCEEDED(found)) found = connection->DefaultNamingContext(dn);
    if (FAILED(found)) return found;
  }
  // dn was copied out earlier because the binding is moved away here. Attach takes over the
  // reference the new object starts with.
  ComPtr<DirectoryEntry> entry = ComPtr<DirectoryEntry>::Attach(new DirectoryEntry(std::move(binding), dn));
  // Reading before handing out makes a missing entry or a refused bind fail the opening itself;
  // the ComPtr then releases the object.
  const HRESULT read = entry->GetInfo();
  if (FAILED(read)) return read;
  return entry->QueryInterface(iid, object);
}

}  // namespace adsi
