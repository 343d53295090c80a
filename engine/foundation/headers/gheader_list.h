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
#include <vector>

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
  // A list holds a few headers (a request's dozen, a part's two): they are
  // kept in the order they were last stored, each with its name's hash, and
  // found by a scan that compares hashes before names.
  struct Entry {
    uint64_t hash;
    refptr<GHeader> header;
  };
  struct RemovedName {
    uint64_t hash;
    GStr name;
  };

  // Names equal but for ASCII case get the same value.
  static uint64_t NameHash(std::string_view name) noexcept;
  static bool SameName(std::string_view a, std::string_view b) noexcept;
  // The index of the header of that name, or -1.
  int IndexOf(std::string_view name, uint64_t hash) const;
  const GStr* GetValue(std::string_view name) const;
  refptr<GHeader> Find(std::string_view name) const;
  bool IsSet(std::string_view name) const;
  void Store(GHeader* header);

  std::vector<Entry> headers_;
  std::vector<RemovedName> removed_;
};
