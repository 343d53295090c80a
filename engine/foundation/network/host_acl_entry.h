// One entry of a host access list, parsed from the text an administrator
// wrote, for example "!10.0.0.0/8" or ".lan".
//
// Forms of the text after an optional '!' (deny) and blanks, tried in order:
// "ALL" (any case) matches every host; text ending in '.' is an address
// prefix; text beginning with '.' is a domain suffix; a.b.c.d/nn and
// a.b.c.d/m.m.m.m are networks; a.b.c.d alone is the network of that one
// address; anything else is a host name (255.255.255.255 alone included,
// since it reads as no address). Addresses and masks are read as inet_addr
// reads them, octal and short forms included; an address that does not read
// makes the entry invalid (it matches nothing), a mask that does not read has
// all bits set.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class HostAclEntry {
 public:
  enum Kind : uint8_t { kInvalid = 0, kHostName = 1, kAddressPrefix = 2, kNetwork = 3, kDomainSuffix = 4 };

  // Parses `text`, trimmed of blanks, tabs, CR and LF at both ends.
  explicit HostAclEntry(const char* text);

  Kind kind() const { return kind_; }
  bool deny() const { return deny_; }
  // The whole entry text, '!' included.
  const GStr& text() const { return text_; }
  // The text after the '!' and its blanks: what hosts are compared with.
  const char* subject() const { return text_.c_str() + subject_offset_; }
  int subject_length() const { return text_.GetLength() - subject_offset_; }
  // Network and mask, IPv4 in network byte order (networks only).
  uint32_t address() const { return address_; }
  uint32_t mask() const { return mask_; }
  // For an address or mask not written as plain dotted decimal (or a prefix
  // length of 0 to 32), what the entry reads as, so that a typo such as
  // "10.0.0.0/8x" (which reads as the single address 10.0.0.0) can be told
  // to the administrator; empty when the entry is written plainly.
  const GStr& unusual_reading() const { return unusual_reading_; }
  // Why the entry cannot match what it seems to name ("is not a valid
  // address; ..."), for the administrator; null for a usable entry.
  const char* problem() const;

 private:
  void ParseNetwork(const GStr& subject, int slash);
  void ParseAddress(const GStr& subject);

  Kind kind_ = kInvalid;
  GStr text_;
  bool deny_ = false;
  int subject_offset_ = 0;
  uint32_t address_ = 0;
  uint32_t mask_ = 0;
  GStr unusual_reading_;
};
