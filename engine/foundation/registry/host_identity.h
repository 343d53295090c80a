// Who and where this process is: the account a thread runs as and the host
// name the registry gives. None of them fails: a failure becomes text.
#pragma once

#include "engine/foundation/text/gstr.h"

// The account as "host\user". With `thread_first` the calling thread's own
// identity, which while impersonating ends in " (SecurityImpersonation)";
// without it the process's account. With `name_only` just the account name.
// When the account cannot be looked up: "[Error: " + the error text + "]".
GStr GetUserIdentity(bool thread_first, bool name_only);

// The "Hostname" value of the registry key
// "HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters"
// ("" when missing); the store gives the machine's host name there unless an
// administrator set one. With `with_domain` and a non-empty "Domain" value,
// "." and the domain follow.
GStr GetHostName(bool with_domain);
