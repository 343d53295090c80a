/*
 * Stores the elements of a list as an array of reference-counted holders, of which the first
 * count_ slots are in use. Additions from a holder pass through MakeElement, which builds and
 * names a new holder, and then Place, which makes room and shifts. The append that takes over a
 * reference skips the shift, since it writes at the end. Growth happens in Reserve alone, and
 * indexes are checked in the public methods, so Place relies on its callers for a valid one.
 */
#include "engine/values/model/zen_list.h"

#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/model/zen_item.h"

ZenList::ZenList(const ZenList& source)
    : count_(source.count_),
      capacity_(source.capacity_),
      items_(source.capacity_ > 0 ? new refptr<ZenItem>[source.capacity_] : nullptr) {
  for (int i = 0; i < count_; ++i) {
    const ZenItem* element = source.items_[i].get();
    // A new holder, not a second reference to the old one: otherwise renaming or changing an
    // element in one list would show in the other. A null slot stays null.
    items_[i] = element ? MakeRef<ZenItem>(*element, false) : nullptr;
  }
}

// The elements go from the first, each with the value it releases fetched
// into the cache some steps ahead: in a sorted or filtered list, elements
// share values that lie scattered across the heap.
ZenList::~ZenList() {
  // The two distances work together. The holder of element 20 is fetched at step 4, so reading its
  // value pointer at step 12 is cheap, and the value itself is ready at step 20. It is fetched for
  // writing because the release changes its reference count.
  constexpr int kElementAhead = 16, kValueAhead = 8;
  for (int i = 0; i < count_; ++i) {
    if (i + kElementAhead < count_) __builtin_prefetch(items_[i + kElementAhead].get());
    if (i + kValueAhead < count_) {
      if (const ZenItem* ahead = items_[i + kValueAhead].get()) __builtin_prefetch(ahead->GetValue(), 1);
    }
    items_[i] = nullptr;
  }
}

void ZenList::Reserve(int n) {
  if (n < count_) return;
  // Counted in 64 bits so that doubling cannot overflow. From 16 slots, a request for 17 gives 32;
  // a request above 2^30 reaches 2^31 and throws before the list is touched.
  int64_t capacity = capacity_ < 16 ? 16 : capacity_;
  while (capacity < n) capacity *= 2;
  if (capacity > std::numeric_limits<int>::max()) throw std::bad_alloc();
  if (capacity == capacity_) return;
  // The old array stays in place until the new one is allocated, so a failed allocation leaves the
  // list as it was.
  std::unique_ptr<refptr<ZenItem>[]> grown(new refptr<ZenItem>[capacity]);
  for (int i = 0; i < count_; ++i) grown[i] = std::move(items_[i]);
  items_ = std::move(grown);
  capacity_ = static_cast<int>(capacity);
}

refptr<ZenItem> ZenList::MakeElement(const ZenItem* holder, const char* name) {
  refptr<ZenItem> element = MakeRef<ZenItem>(holder ? holder->GetValue() : nullptr, false);
  element->SetLowerName(name);
  return element;
}

// A name without NUL (which would end the lowered copy) and without a letter
// that lowering changes is its own lowered form.
static bool IsLoweredAlready(std::string_view name) {
  return name.find('\0') == std::string_view::npos && !cp1252::HasUpper(name);
}

// An element's name: shared when in lower case already ("" for none).
void ZenList::NameAsElement(ZenItem& holder, const GStr& name) {
  if (name.IsEmpty()) {
    if (holder.HasName()) holder.SetName(nullptr);
  } else if (!IsLoweredAlready(name.view())) {
    holder.SetLowerName(name.c_str());
  } else {
    holder.SetName(&name);
  }
}

bool ZenList::IsElementName(const GStr& name) { return !name.IsEmpty() && IsLoweredAlready(name.view()); }

refptr<ZenItem> ZenList::MakeElement(ZenItemData* value, const GStr& name) {
  refptr<ZenItem> element = MakeRef<ZenItem>(value, false);
  NameAsElement(*element, name);
  return element;
}

void ZenList::Append(const ZenItem* holder, const char* name) { Insert(count_, holder, name); }

void ZenList::Append(ZenItemData* value, const GStr& name) { Place(count_, MakeElement(value, name)); }

void ZenList::Append(refptr<ZenItemData>&& value, const GStr& name) {
  refptr<ZenItem> element = MakeRef<ZenItem>(std::move(value));
  if (!name.IsEmpty()) NameAsElement(*element, name);  // a new holder has no name to drop
  // At the end nothing moves up.
  if (count_ == capacity_) Reserve(count_ + 1);
  items_[count_++] = std::move(element);
}

bool ZenList::Insert(int index, const ZenItem* holder, const char* name) {
  if (index < 0 || index > count_) return false;
  Place(index, MakeElement(holder, name));
  return true;
}

void ZenList::Place(int index, refptr<ZenItem> element) {
  if (count_ == capacity_) Reserve(count_ + 1);
  // Runs from the end down so that no element is overwritten before it has moved. Inserting at 1
  // into a, b, c moves c to slot 3, then b to slot 2, and frees slot 1.
  for (int i = count_; i > index; --i) items_[i] = std::move(items_[i - 1]);
  items_[index] = std::move(element);
  ++count_;
}

bool ZenList::SetItem(int index, const ZenItem* holder, const char* name) {
  if (index < 0 || index >= count_) return false;
  // The new element is complete before the old one is released, so `holder` may be the very
  // element being replaced.
  items_[index] = MakeElement(holder, name);
  return true;
}

bool ZenList::RemoveItem(int index) {
  if (index < 0 || index >= count_) return false;
  // Held until the return, so the element is released only when the array and the count agree
  // again.
  refptr<ZenItem> removed = std::move(items_[index]);
  for (int i = index; i + 1 < count_; ++i) items_[i] = std::move(items_[i + 1]);
  --count_;
  return true;
}

refptr<ZenItem> ZenList::GetItem(int index) const {
  return index >= 0 && index < count_ ? items_[index] : nullptr;
}

int ZenList::FindByName(const char* name) const {
  // Null searches for the empty name and so finds the first element without one.
  const std::string_view wanted = name ? name : "";
  for (int i = 0; i < count_; ++i) {
    if (cp1252::EqualNoCase(items_[i]->GetName().view(), wanted)) return i;
  }
  return -1;
}

int ZenList::IndexOf(const ZenItem& holder) const {
  for (int i = 0; i < count_; ++i) {
    if (items_[i]->IsEqual(holder)) return i;
  }
  return -1;
}
