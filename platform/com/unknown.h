// IUnknown: the root interface of our object model, and ComPtr, the owner of
// one reference.
//
// Every object counts its references; QueryInterface hands out a new
// reference to one of the object's interfaces or answers E_NOINTERFACE.
// Objects are free-threaded: any thread may call any object, and each object
// guards its own state.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/com/com_types.h"

constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// The reference count of an object made with new; the last Release deletes it.
template <class Base>
class RefCounted : public Base {
 public:
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // A reference, unless the last one is already gone and the object is
  // being destroyed: for records that point at objects without holding them.
  bool AddRefIfLive() {
    uint32_t count = references_.load();
    while (count != 0) {
      if (references_.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
  }

 private:
  std::atomic<uint32_t> references_{1};
};

// Holds one reference; Attach adopts a reference the caller already owns.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  static ComPtr Attach(T* owned) {
    ComPtr result;
    result.object_ = owned;
    return result;
  }
  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  T* Detach() { return std::exchange(object_, nullptr); }
  // For an [out] parameter: releases what is held first.
  T** Receive() {
    Reset();
    return &object_;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};
