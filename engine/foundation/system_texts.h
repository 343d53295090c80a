// Texts about the system: the text of an error code, the account a thread runs
// as, the host name. None of them fails: a failure becomes text.
#pragma once

#include <cstdint>

#include "engine/foundation/gstr.h"

// "%s (%d)": the Windows text of a Win32, socket or WinINet code (the C
// library's text for codes no table knows) and the code, on one line. For
// WinINet's extended error (12003) the server's last reply on this thread
// follows on the next line.
GStr GetErrorText(uint32_t code);
// GetErrorText of the calling thread's last error.
GStr GetLastErrorText();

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
