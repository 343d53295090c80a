/*
 * Parses one entry of a host access list into a kind and, for networks, an address and mask ready
 * for comparison. The constructor strips '!' and picks the kind by the shape of the text, leaving
 * networks and single addresses to ParseNetwork and ParseAddress. Both read numbers with the
 * lenient inet_addr and then check the same text against a strict form, which is how an unusual
 * reading is noticed. After construction nothing changes; problem() judges from the stored kind
 * and text.
 */
#include "engine/foundation/network/host_acl_entry.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// All bits set reads the same in host and network byte order, so it needs no htonl as a mask.
constexpr uint32_t kAllOnes = 0xFFFFFFFF;

// Four decimal numbers of 0 to 255 without leading zeros, joined by dots.
bool IsPlainDottedDecimal(const char* text) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *text++ != '.') return false;
    if (!isdigit(static_cast<unsigned char>(*text))) return false;
    // inet_addr takes a leading zero as octal, so "010" would mean 8 and is not plain.
    if (text[0] == '0' && isdigit(static_cast<unsigned char>(text[1]))) return false;
    int value = 0;
    for (int digits = 1; isdigit(static_cast<unsigned char>(*text)); ++text, ++digits) {
      if (digits > 3) return false;  // before the value could overflow
      value = value * 10 + (*text - '0');
    }
    if (value > 255) return false;
  }
  return *text == '\0';
}

// One or two decimal digits giving 0 to 32.
bool IsPlainPrefixLength(const char* text) {
  int value = 0;
  int digits = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
    if (++digits > 2) return false;  // before the value could overflow
    value = value * 10 + (*text - '0');
  }
  return *text == '\0' && digits > 0 && value <= 32;
}

// A prefix length as "%d" reads it (blanks and a sign may come first), but a
// number beyond an int saturates instead of wrapping: "4294967296" is a
// long prefix, never a zero one that would match every host.
bool ReadPrefixLength(const char* text, int& length) {
  char* end = nullptr;
  const long long value = strtoll(text, &end, 10);  // saturates, too
  if (end == text || *end != '\0') return false;
  length = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return true;
}

GStr DottedText(uint32_t address) {
  char text[INET_ADDRSTRLEN];
  in_addr in{address};
  inet_ntop(AF_INET, &in, text, sizeof text);
  return GStr(text);
}

bool IsHostNameCharacter(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == ':';
}

}  // namespace

const char* HostAclEntry::problem() const {
  if (kind_ == kInvalid) return "is not valid; it matches no host";
  if (kind_ != kHostName) return nullptr;
  const GStr subject_text(subject());
  if (subject_text.SpanIncluding("0123456789.").GetLength() == subject_text.GetLength()) {
    return "is not a valid address; it is taken as a host name, which no host has";
  }
  for (int i = 0; i < subject_text.GetLength(); ++i) {
    if (!IsHostNameCharacter(subject_text[i])) return "is neither an address nor a host name; it matches no host";
  }
  return nullptr;
}

HostAclEntry::HostAclEntry(const char* text) : text_(text) {
  text_.Trim(" \t\r\n");
  const char* rest = text_.c_str();
  if (*rest == '!') {
    deny_ = true;
    ++rest;
    while (*rest == ' ') ++rest;
  }
  subject_offset_ = static_cast<int>(rest - text_.c_str());
  GStr subject(rest);
  // A lone '!' leaves the kind at kInvalid, though its text is not empty.
  if (subject.IsEmpty()) return;
  if (subject.CompareNoCase("ALL") == 0) {
    // Address and mask stay 0, which makes a network that contains every address.
    kind_ = kNetwork;
  } else if (subject[subject.GetLength() - 1] == '.') {
    // The trailing dot is tested before the leading one, so ".lan." is an address prefix and not a
    // suffix.
    kind_ = kAddressPrefix;
  } else if (subject[0] == '.') {
    kind_ = kDomainSuffix;
  } else if (int slash = subject.Find('/'); slash >= 0) {
    ParseNetwork(subject, slash);
  } else {
    ParseAddress(subject);
  }
}

void HostAclEntry::ParseNetwork(const GStr& subject, int slash) {
  GStr address_part = subject.Left(slash);
  GStr mask_part = subject.Mid(slash + 1);
  kind_ = kNetwork;
  address_ = inet_addr(address_part.c_str());
  if (address_ == INADDR_NONE) kind_ = kInvalid;
  int length = 0;
  if (ReadPrefixLength(mask_part.c_str(), length)) {
    // 0 and 32 are kept out of the shift, since shifting 32 bits by 32 is undefined. A length of 8
    // shifts by 24 and gives 255.0.0.0.
    if (length <= 0) {
      mask_ = 0;
    } else if (length >= 32) {
      mask_ = kAllOnes;
    } else {
      mask_ = htonl(kAllOnes << (32 - length));
    }
  } else {
    // An unreadable mask comes back as INADDR_NONE, all bits set, which narrows the entry to one
    // address.
    mask_ = inet_addr(mask_part.c_str());
  }
  address_ &= mask_;
  bool plain_mask = IsPlainPrefixLength(mask_part.c_str()) || IsPlainDottedDecimal(mask_part.c_str());
  if (kind_ == kInvalid) {
    unusual_reading_ = "an invalid entry that matches no host";
  } else if (!IsPlainDottedDecimal(address_part.c_str()) || !plain_mask) {
    unusual_reading_ = DottedText(address_) + "/" + DottedText(mask_);
  }
}

void HostAclEntry::ParseAddress(const GStr& subject) {
  address_ = inet_addr(subject.c_str());
  if (address_ == INADDR_NONE) {
    kind_ = kHostName;
    return;
  }
  kind_ = kNetwork;
  mask_ = kAllOnes;
  if (!IsPlainDottedDecimal(subject.c_str())) unusual_reading_ = DottedText(address_) + "/" + DottedText(mask_);
}
