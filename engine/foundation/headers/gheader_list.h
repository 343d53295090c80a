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
#include <string_view>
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
  const GStr* GetValue(const GStr& name) const { return GetValue(name.view()); }
  const GStr* GetValue(const char* name) const { return GetValue(std::string_view(name)); }
  // The header of that name, or null.
  refptr<GHeader> Find(const GStr& name) const { return Find(name.view()); }
  refptr<GHeader> Find(const char* name) const { return Find(std::string_view(name)); }
  // True when a header of that name is present or the name was removed.
  bool IsSet(const GStr& name) const { return IsSet(name.view()); }
  bool IsSet(const char* name) const { return IsSet(std::string_view(name)); }

  // Each header as "name: raw value\r\n", then "\r\n".
  GStr ToString() const;

 private:
  struct Entry {
    refptr<GHeader> header;
    uint64_t order;
  };

  // Names are compared without regard to ASCII case, so a header is kept
  // under its name as written and looked up by any text as given, without a
  // lower-case copy of either.
  struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept;
    size_t operator()(const GStr& name) const noexcept { return (*this)(name.view()); }
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
    bool operator()(const GStr& a, const GStr& b) const noexcept { return (*this)(a.view(), b.view()); }
    bool operator()(std::string_view a, const GStr& b) const noexcept { return (*this)(a, b.view()); }
    bool operator()(const GStr& a, std::string_view b) const noexcept { return (*this)(a.view(), b); }
  };

  const GStr* GetValue(std::string_view name) const;
  refptr<GHeader> Find(std::string_view name) const;
  bool IsSet(std::string_view name) const;
  void Store(GHeader* header);

  std::unordered_map<GStr, Entry, NoCaseHash, NoCaseEqual> headers_;
  std::unordered_set<GStr, NoCaseHash, NoCaseEqual> removed_;
  uint64_t next_order_ = 0;
};
