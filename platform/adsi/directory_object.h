// What every directory object of the provider shares: IDispatch through its
// interface's call table, the property cache behind Get, GetEx, Put and
// PutEx, and a lock, since one object may serve several threads.
#pragma once

#include <mutex>
#include <type_traits>

#include "platform/adsi/ads_path.h"
#include "platform/adsi/adsi.h"
#include "platform/adsi/adsi_type_library.h"
#include "platform/adsi/property_cache.h"
#include "platform/com/table_dispatched_object.h"

namespace adsi {

// Where an object lives and whom every operation on it binds as.
struct Binding {
  LdapPath path;
  Credentials credentials;
};

// Opens the object `binding` names (an entry, the root entry, a naming
// context or a class) and answers `iid` of it; the server's failure when it
// cannot be read.
HRESULT OpenDirectoryEntry(Binding binding, const IID& iid, void** object);
HRESULT OpenSchemaClass(Binding binding, const IID& iid, void** object);

template <class Interface>
class DirectoryObject : public TableDispatchedObject<Interface> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IADs || iid == OwnIid()) {
      this->AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT GetInfo() override {
    std::lock_guard hold(lock_);
    return Refresh();
  }
  HRESULT Get(BSTR name, VARIANT* value) override {
    std::lock_guard hold(lock_);
    const HRESULT loaded = Loaded();
    return FAILED(loaded) ? loaded : cache_.Get(name, value);
  }
  HRESULT GetEx(BSTR name, VARIANT* values) override {
    std::lock_guard hold(lock_);
    const HRESULT loaded = Loaded();
    return FAILED(loaded) ? loaded : cache_.GetEx(name, values);
  }
  HRESULT Put(BSTR name, VARIANT value) override { return PutEx(ADS_PROPERTY_UPDATE, name, value); }
  HRESULT PutEx(int32_t control, BSTR name, VARIANT values) override {
    std::lock_guard hold(lock_);
    const HRESULT loaded = Loaded();
    return FAILED(loaded) ? loaded : cache_.PutEx(control, name, values);
  }

 protected:
  explicit DirectoryObject(Binding binding) : binding_(std::move(binding)) {}

  static const IID& OwnIid() {
    if constexpr (std::is_same_v<Interface, IADsClass>) {
      return IID_IADsClass;
    } else {
      return IID_IADs;
    }
  }
  DispatchTable& Table() override { return *InterfaceTable(OwnIid()); }
  void* DispatchSelf() override { return static_cast<IADs*>(this); }
  // Reads the object into the cache (the lock held).
  virtual HRESULT Refresh() = 0;
  HRESULT Loaded() { return cache_.loaded() ? S_OK : Refresh(); }

  std::recursive_mutex lock_;
  PropertyCache cache_;
  const Binding binding_;
};

// A new BSTR of UTF-8 text for an [out] parameter.
inline HRESULT GiveText(std::string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = Utf8ToBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace adsi
