// The system-information page of the DNS cache ("/dns"): its size, a flush
// link, and each entry once with its key, host name, address and time to
// live, sorted by the "sort" option.
#pragma once

#include <string_view>

#include "engine/foundation/network/dns_entry.h"

class GHttpRequest;

// The option "flush" reading "true" empties the cache first. Sort letters
// ("k" when none): 'k' key, 'h' host name, 'i' IPv4 address, 't' expiry;
// lower case ascending, upper case descending.
void ShowDnsCachePage(GHttpRequest& request, std::string_view rest);

// Below 0 when `a` is listed before `b` under `sort`: the first letter
// that finds a difference decides; letters outside the four are skipped.
int CompareDnsEntries(const DNSEntry& a, const DNSEntry& b, const char* sort);
