/*
 * Turns list text into entries and finds the first one that matches a client host. FindMatch gets
 * the host from the DNS cache once and hands that reference down the list; MatchEntry replaces it
 * with a completed entry when a name or address is needed, so later entries profit from the
 * look-up. Check reduces the deciding entry to a number. The order of entries_ is therefore part
 * of the meaning of a list.
 */
#include "engine/foundation/network/host_acl.h"

#include <strings.h>

#include <algorithm>

#include "engine/foundation/hooks/error_log_sink.h"
#include "engine/foundation/network/dns_cache.h"

namespace {

// Looks up what `host` lacks, without the background flag.
void Complete(refptr<const DNSEntry>& host) { host = TheDNSCache().Find(host->key.c_str(), false); }

bool EqualNoCase(const GStr& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

void HostAcl::Add(const char* list) {
  GStr pieces(list);
  int position = 0;
  // For "a;b" the pieces end at 1 and 3 and the position then reaches 4, past the length. An empty
  // list runs once and its empty entry is skipped.
  while (position <= pieces.GetLength()) {
    int end = StrFindOneOf(pieces, ",;", position);
    if (end < 0) end = pieces.GetLength();
    HostAclEntry entry(pieces.Mid(position, end - position).c_str());
    position = end + 1;
    if (entry.text().IsEmpty()) continue;
    auto same_text = [&](const HostAclEntry& existing) { return EqualNoCase(existing.text(), entry.text()); };
    // The compared text includes the '!', so "x" and "!x" both stay and the earlier one decides.
    if (std::any_of(entries_.begin(), entries_.end(), same_text)) continue;
    if (!entry.unusual_reading().IsEmpty()) {
      AppendErrorLog(GStr::Format("Host access list entry '%s' is not plain dotted decimal; it reads as %s",
                                  entry.text().c_str(), entry.unusual_reading().c_str()));
    } else if (const char* problem = entry.problem()) {
      AppendErrorLog(GStr::Format("Host access list entry '%s' %s", entry.text().c_str(), problem));
    }
    if (!text_.IsEmpty()) text_ += ", ";
    text_ += entry.text();
    entries_.push_back(entry);
  }
  GStr blank_free = pieces;
  blank_free.Remove(' ');
  // A list of blanks is passed over in silence, and so is one of separators when an earlier call
  // already added entries.
  if (entries_.empty() && !blank_free.IsEmpty()) {
    AppendErrorLog(GStr::Format("Host access list '%s' has no entries; it names no host", list));
  }
}

int16_t HostAcl::Check(const char* host) const {
  const HostAclEntry* deciding = FindMatch(host);
  if (deciding == nullptr) return 0;
  return deciding->deny() ? -1 : 1;
}

const HostAclEntry* HostAcl::FindMatch(const char* host) const {
  if (entries_.empty()) return nullptr;
  refptr<const DNSEntry> found = TheDNSCache().Find(host, true);
  for (const HostAclEntry& entry : entries_) {
    if (MatchEntry(entry, found)) return &entry;
  }
  return nullptr;
}

bool HostAcl::MatchEntry(const HostAclEntry& entry, refptr<const DNSEntry>& host) {
  switch (entry.kind()) {
    case HostAclEntry::kHostName:
      if (!host->name_known) Complete(host);
      // The key is the text the host was asked for, so a host given by name can match even when
      // its look-up fails.
      return EqualNoCase(host->host_name, entry.subject()) || EqualNoCase(host->key, entry.subject());
    case HostAclEntry::kAddressPrefix:
      if (host->address_kind == DNSEntry::kUnknown) Complete(host);
      return strncasecmp(host->address_text.c_str(), entry.subject(), entry.subject_length()) == 0;
    case HostAclEntry::kNetwork:
      if (host->address_kind == DNSEntry::kUnknown) Complete(host);
      return (host->ipv4 & entry.mask()) == entry.address();
    case HostAclEntry::kDomainSuffix: {
      if (!host->name_known) Complete(host);
      int length = host->host_name.GetLength();
      // The length test keeps the start of Mid from going negative. For ".lan" and "pc.lan" the
      // last 4 of 6 characters are compared.
      return length >= entry.subject_length() &&
             EqualNoCase(host->host_name.Mid(length - entry.subject_length()), entry.subject());
    }
    case HostAclEntry::kInvalid:
      break;
  }
  return false;
}
