// ZenList: the elements of a list value, an array of holders in order.
//
// Every element holder belongs to the list alone: adding an element makes a
// new holder that shares the given holder's value (copy on write keeps them
// apart) and carries the element's name in lower case (1252 letters). Names
// are found without regard to case; an element without name counts as the
// empty name. The array grows from 16 slots by doubling.
#pragma once

#include <memory>

#include "common/refptr.h"

class GStr;
class ZenItem;
class ZenItemData;

class ZenList {
 public:
  ZenList() = default;
  // Same count and capacity; new holders with the same names sharing the
  // same values.
  ZenList(const ZenList& source);
  ZenList& operator=(const ZenList&) = delete;
  ~ZenList();

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }

  // For n at least the count: capacity becomes max(16, capacity), doubled
  // until it holds n.
  void Reserve(int n);
  // Appends an element sharing `holder`'s value (none for a null holder),
  // named `name` (lower-cased; none for null or "").
  void Append(const ZenItem* holder, const char* name);
  // The same for a value (none for null) and a name held as text ("" for
  // none): a name in lower case already is shared, not copied.
  void Append(ZenItemData* value, const GStr& name);
  // The same, taking over the caller's reference to the value.
  void Append(refptr<ZenItemData>&& value, const GStr& name);
  // At 0..count, moving the later elements up; false elsewhere.
  bool Insert(int index, const ZenItem* holder, const char* name);
  // Replaces the element at 0..count-1; false elsewhere.
  bool SetItem(int index, const ZenItem* holder, const char* name);
  // Removes the element at 0..count-1; false elsewhere.
  bool RemoveItem(int index);
  // The element holder itself (a new reference); null outside 0..count-1.
  refptr<ZenItem> GetItem(int index) const;
  // The same without a new reference, for a caller that reads many elements
  // while the list stays unchanged.
  const ZenItem* PeekItem(int index) const { return index >= 0 && index < count_ ? items_[index].get() : nullptr; }
  // Index of the first element of that name without regard to case, -1 when
  // none.
  int FindByName(const char* name) const;
  // Index of the first element whose value equals `holder`'s, -1 when none.
  int IndexOf(const ZenItem& holder) const;

  // Names `holder` as Append(value, name) names its element ("" for none).
  static void NameAsElement(ZenItem& holder, const GStr& name);
  // Whether `name` is an element's name as it is (not "", nothing lowered).
  static bool IsElementName(const GStr& name);

 private:
  static refptr<ZenItem> MakeElement(const ZenItem* holder, const char* name);
  static refptr<ZenItem> MakeElement(ZenItemData* value, const GStr& name);
  void Place(int index, refptr<ZenItem> element);

  int count_ = 0;
  int capacity_ = 0;
  std::unique_ptr<refptr<ZenItem>[]> items_;
};
