// GHeaderList: the headers of a request, a response or a multipart part by
// name, compared without regard to ASCII case, and the names removed from it.
//
// A name appears once: a header set or parsed again replaces the earlier one
// (the last duplicate wins). A removed name counts as set, so that defaults
// are not added for a response header the page removed on purpose; setting it
// again does not take it off the removed list. ToString writes the headers in
// the order they were last stored.
//
// Belongs to one request's thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "common/refptr.h"
#include "engine/foundation/headers/gheader.h"
#include "engine/foundation/text/gstr.h"

class GHeaderList {
 public:
  GHeaderList() = default;

  // Adds the headers of `length` bytes of header text: one per line (LF, an
  // optional CR before it; the last line may lack it), "name:value" with the
  // name as written and the value less its leading blanks (0x20 only). A line
  // without ':' is skipped.
  void Parse(const char* text, int length);

  // A new header of that name, replacing one of the same name.
  void Set(const GStr& name, const GStr& value);
  // Removes the header of that name when there is one, and remembers the name
  // as removed in any case.
  void Remove(const GStr& name);

  // The raw value of the header of that name, or null; valid until the list
  // changes.
  const GStr* GetValue(const GStr& name) const;
  // The header of that name, or null.
  refptr<GHeader> Find(const GStr& name) const;
  // True when a header of that name is present or the name was removed.
  bool IsSet(const GStr& name) const;

  // Each header as "name: raw value\r\n", then "\r\n".
  GStr ToString() const;

 private:
  struct Entry {
    refptr<GHeader> header;
    uint64_t order;
  };

  // Keys are stored in lower case; a name is looked up as given, without
  // making a lower-case copy of it first.
  struct NoCaseHash {
    size_t operator()(const GStr& name) const noexcept;
  };
  struct NoCaseEqual {
    bool operator()(const GStr& a, const GStr& b) const noexcept;
  };

  void Store(GHeader* header);

  std::unordered_map<GStr, Entry, NoCaseHash, NoCaseEqual> headers_;
  std::unordered_set<GStr, NoCaseHash, NoCaseEqual> removed_;
  uint64_t next_order_ = 0;
};
