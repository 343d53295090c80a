// The client behind trusted reverse proxies: an "X-Forwarded-For" list read
// from its last entry (the one the nearest proxy added) to its first, with
// every proxy the list trusts skipped.
#pragma once

#include "engine/foundation/network/host_acl.h"
#include "engine/foundation/text/gstr.h"

// The first entry from the end that `proxies` does not allow; "" when every
// entry is allowed. Blanks around entries and empty entries are skipped.
GStr FindForwardedClient(const HostAcl& proxies, const GStr& forwarded);
