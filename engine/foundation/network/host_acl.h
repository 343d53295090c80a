// HostAcl: a host access list, which decides whether a client host is
// allowed, denied or not mentioned. It guards the system-information pages
// ("sysinfo acl"), says which reverse proxies are trusted, and serves the
// script function that matches a host against a list.
//
// The list text holds entries (host_acl_entry.h) separated by ',' or ';';
// the first entry that matches the host decides. Names are looked up through
// the process's DNS cache, and only when an entry reached needs the half of
// the host that is not known yet (the name for host names and suffixes, the
// address for prefixes and networks): a list of networks and addresses never
// waits for a name server when the host is given as an address.
//
// A list is filled once and then only read, so threads may share it without
// a lock; the DNS cache locks itself.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/network/dns_entry.h"
#include "engine/foundation/network/host_acl_entry.h"
#include "engine/foundation/text/gstr.h"

class HostAcl {
 public:
  HostAcl() = default;

  // Appends the entries of `list`, skipping empty ones and those whose text
  // equals (in any case) an entry already present. An address or mask not
  // written plainly is reported to the error log with what it reads as, and
  // so is an entry that can match nothing (host_acl_entry.h: problem) and a
  // list of separators only.
  void Add(const char* list);

  // 1 allowed, -1 denied, 0 when no entry matches or the list is empty (an
  // empty list looks nothing up).
  int16_t Check(const char* host) const;
  // The entry that decides for `host`, or null.
  const HostAclEntry* FindMatch(const char* host) const;
  // Whether `entry` matches the host. Completing the half of the host that the
  // entry needs replaces `host` with the completed entry.
  static bool MatchEntry(const HostAclEntry& entry, refptr<const DNSEntry>& host);

  // The entries as added, joined by ", ".
  const GStr& GetText() const { return text_; }
  const std::vector<HostAclEntry>& entries() const { return entries_; }

 private:
  std::vector<HostAclEntry> entries_;
  GStr text_;
};
