// The name look-ups that complete a DNS entry, through the resolver the
// process has installed (network_hooks.h). Each works on the caller's copy
// of an entry, outside the cache's lock, and on failure leaves the Winsock
// code of the reason in the thread's last error.
#pragma once

#include "engine/foundation/network/dns_entry.h"

// For an entry whose name is known: its address. The first IPv4 address of
// the answer wins, else the last IPv6 one.
bool LookUpAddress(DNSEntry& entry);

// For an entry whose address is known: its host name. A reverse answer is
// taken only when a forward look-up of that name gives the entry's address
// back; whoever runs the reverse zone of an address could otherwise give a
// client any name, "localhost" included.
bool LookUpName(DNSEntry& entry);
