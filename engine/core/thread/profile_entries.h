// The entries of the calling thread's profile (GThread::AddProfileTime)
// being measured now, innermost last, so that work done inside one can be
// counted as an entry of its own beside it ("<entry> in db_execute()").
//
// Entries are begun and ended only while the thread profiles its page parts
// (trace option bit 0x400), by the one measuring them; an entry left open by
// an exception is forgotten when the profile is flushed at the request's
// end. The names must outlive their entry. Per thread: no locking.
#pragma once

#include "engine/foundation/text/gstr.h"

void BeginProfileEntry(const GStr& name);
// Ends the entry of `name` and any left open inside it.
void EndProfileEntry(const GStr& name);
// The innermost entry's name; null when none is being measured.
const GStr* CurrentProfileEntry();
void ForgetProfileEntries();
