// The handlers of the trace, scope, name look-up and numbered-URL functions
// (the table is callnet_functions.cpp).
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace callnet {

// dns_functions.cpp: (key[, background]). The host name, or the address
// text, the DNS cache knows for the key; undef when it has none. Without
// background a missing part is looked up at once; with it the cache answers
// with what it has and the background thread completes the entry.
bool AddressToHost(ZenItem& result, const PositionalArguments& arguments);
bool HostToAddress(ZenItem& result, const PositionalArguments& arguments);

// scope_listing.cpp: ([scope]), "." (the innermost scope) without argument.
bool ScopeList(ZenItem& result, const PositionalArguments& arguments);
bool ScopeExists(ZenItem& result, const PositionalArguments& arguments);

// trace_functions.cpp: the calling thread's trace file; nothing (and undef)
// on a thread without tracer.
// (text): one free line.
bool TraceWrite(ZenItem& result, const PositionalArguments& arguments);
// (name): the name the file gets when it is closed; "" the default. S033
// for a name that is not a plain file name.
bool TraceRename(ZenItem& result, const PositionalArguments& arguments);
// (): the thread's option bits. (options[, false]): sets them (negative: the
// application's), returning the previous ones. (options, true): the
// application's default, then options becomes its override (negative: none).
bool TraceOptions(ZenItem& result, const PositionalArguments& arguments);

// clipboard_functions.cpp: the process's clipboard store
// (clipboard_store.h); undef, or nothing done, where it is not in use.
// ([format]): the text of the format (1, a number, or a registered name).
bool ClipboardGet(ZenItem& result, const PositionalArguments& arguments);
// (text[, format[, keep]]): stored under the format; the store emptied first
// unless keep.
bool ClipboardPut(ZenItem& result, const PositionalArguments& arguments);
// (html): stored alone in "HTML Format", as UTF-8 with the format's header.
bool ClipboardPutHtml(ZenItem& result, const PositionalArguments& arguments);

// url_numbers.cpp: W001 without a session.
// ([url][, number] in either order): the number `url` (else the request's
// own URL with its query) is kept under; a number another URL holds is
// taken over.
bool SaveUrl(ZenItem& result, const PositionalArguments& arguments);
// (number): the URL kept under it, "" for none.
bool FetchUrl(ZenItem& result, const PositionalArguments& arguments);

}  // namespace callnet
