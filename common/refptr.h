// Counted objects shared between threads, and the pointer that holds them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
// A failed check raises or reports through common/failed_check.h.
#include "common/failed_check.h"

// The places failed checks name ("common/refptr:43" and so on) are fixed
// texts that logs and error pages have always shown: they do not follow
// this file's lines.
inline constexpr int kRefcountCheckLine = 12;
inline constexpr int kArrowCheckLine = 43;
inline constexpr int kStarCheckLine = 44;

template <class T>
class refptr;

class RefBase_TS {  // base of every counted engine object; starts with no holder
  template <class T, class... Args>
  friend refptr<T> MakeRef(Args&&... args);

 public:
  RefBase_TS() noexcept = default;
  virtual ~RefBase_TS() {  // destroying a referenced object is reported, never thrown
    if (RefCount() != 0) ReportCheckFailure("_refcount==0", "common/refptr", kRefcountCheckLine);
  }
  RefBase_TS(const RefBase_TS&) noexcept {}  // a copy is a new object: no holders
  RefBase_TS& operator=(const RefBase_TS&) noexcept { return *this; }
  void AddRef() const noexcept { _refcount.fetch_add(1, std::memory_order_relaxed); }
  // The thread that drops the last reference deletes the object. When the
  // caller holds the only reference, no other thread can take one (it would
  // need a reference to copy), so a plain read tells, and the atomic
  // subtraction that stalls on the object's cache line is left out; not so
  // where weak holders may revive the count meanwhile (their mark makes the
  // word differ from 1).
  void Release() const noexcept {
    if (_refcount.load(std::memory_order_acquire) == 1) {
      _refcount.store(0, std::memory_order_relaxed);
      delete this;
      return;
    }
    if ((_refcount.fetch_sub(1, std::memory_order_acq_rel) & kCountBits) == 1) delete this;
  }
  int32_t RefCount() const noexcept { return _refcount.load(std::memory_order_acquire) & kCountBits; }
  // Lets weak holders use TryAddRef: called once while the object is being
  // made, before any other thread can see it.
  void AllowWeakHolders() const noexcept { _refcount.fetch_or(kWeakHolders, std::memory_order_relaxed); }
  // Takes a reference unless the count already reached zero (the object is
  // being deleted): for weak holders, which must not revive it. The caller
  // must know that the memory is still there (a lock its destructor takes),
  // and the object must allow weak holders.
  bool TryAddRef() const noexcept {
    int32_t count = _refcount.load(std::memory_order_relaxed);
    while ((count & kCountBits) > 0) {
      if (_refcount.compare_exchange_weak(count, count + 1, std::memory_order_acquire)) return true;
    }
    return false;
  }

 private:
  // The count's word holds the weak holders' mark above the count.
  static constexpr int32_t kWeakHolders = int32_t{1} << 30;
  static constexpr int32_t kCountBits = kWeakHolders - 1;

  // The first holder of an object that no other thread can know yet: plain
  // stores, where an atomic add would stall on the new object's cache line.
  void TakeFirstRef() const noexcept {
    _refcount.store(_refcount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  mutable std::atomic<int32_t> _refcount{0};
};

// Holds one reference; copies add one, destruction and reassignment drop one.
// Reading the raw pointer never checks; dereferencing an empty refptr raises
// the failed assertion W001 "(T*)_ptr!=NULL". One refptr variable must not be
// assigned by two threads at once; the count itself is thread-safe.
template <class T>
class refptr {
 public:
  refptr() noexcept = default;
  refptr(std::nullptr_t) noexcept {}
  refptr(T* ptr) noexcept : _ptr(ptr) { if (_ptr) _ptr->AddRef(); }
  refptr(const refptr& other) noexcept : refptr(other._ptr) {}
  template <class U>
  refptr(const refptr<U>& other) noexcept : refptr(other.get()) {}
  refptr(refptr&& other) noexcept : _ptr(other._ptr) { other._ptr = nullptr; }
  ~refptr() { if (_ptr) _ptr->Release(); }

  T* operator->() const { if (!_ptr) RaiseCheckFailure("(T*)_ptr!=NULL", "common/refptr", kArrowCheckLine); return _ptr; }
  T& operator*() const { if (!_ptr) RaiseCheckFailure("(T*)_ptr!=NULL", "common/refptr", kStarCheckLine); return *_ptr; }

  // Takes the new reference before dropping the old one, so assigning an
  // alias of the held object never deletes it.
  refptr& operator=(T* ptr) noexcept {
    if (ptr != _ptr) {
      if (ptr) ptr->AddRef();
      T* old = _ptr;
      _ptr = ptr;
      if (old) old->Release();
    }
    return *this;
  }
  refptr& operator=(const refptr& other) noexcept { return *this = other._ptr; }
  refptr& operator=(refptr&& other) noexcept {
    if (this != &other) {
      T* old = _ptr;
      _ptr = other._ptr;
      other._ptr = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  // Holds the reference the caller held on `held` (kept as a raw pointer,
  // in an atomic slot say) without counting it again.
  static refptr Adopting(T* held) noexcept { return refptr(held, Adopt{}); }
  // Hands the held reference to the caller, who releases it in time.
  [[nodiscard]] T* Detach() noexcept {
    T* held = _ptr;
    _ptr = nullptr;
    return held;
  }

  T* get() const noexcept { return _ptr; }
  operator T*() const noexcept { return _ptr; }
  void reset() noexcept { *this = nullptr; }

 private:
  template <class U, class... Args>
  friend refptr<U> MakeRef(Args&&... args);
  struct Adopt {};
  refptr(T* ptr, Adopt) noexcept : _ptr(ptr) {}

  T* _ptr = nullptr;
};

// A new T held from the start, as `refptr<T>(new T(args...))` but cheaper:
// for objects made by the thousand (values, list elements).
template <class T, class... Args>
refptr<T> MakeRef(Args&&... args) {
  T* made = new T(std::forward<Args>(args)...);
  made->TakeFirstRef();
  return refptr<T>(made, typename refptr<T>::Adopt{});
}
