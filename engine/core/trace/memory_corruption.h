// The self-check of long-lived engine objects against memory corruption.
//
// Such an object keeps a 16-bit checksum (HashMemory16) of its fields and of
// its texts, and a copy of its fields, renewed after every change; before it
// works it compares them. A difference means something wrote over the
// object: the engine cannot go on safely.
#pragma once

#include "engine/foundation/hooks/thread_error_state.h"

// Reports a failed self-check and raises W012 "Corrupted memory detected!".
// `what` names the part found damaged ("tracer object", or "members of tracer
// object" when the fields' checksum still matched); `owner` is the error
// state of the thread the object belongs to (may be null), whose request and
// script location are named. The report "Memory corruption detected in <what>
// at address <object>" (then `detail`, when given), a dump of the `length`
// bytes of `fields` and, unless `backup` is null (the fields were found
// intact), of the backup, goes to the application as an unrecoverable error;
// the raised error carries "location", "memdump" and "membackup"
// ("(identical)" without backup).
[[noreturn]] void RaiseMemoryCorruption(const char* what, const void* object, const void* fields, const void* backup,
                                        int length, const ThreadErrorState* owner, const char* detail = nullptr);
