// What the variable access operations share: the current request, putting a
// value and a name into a holder, building member paths, the strict-miss
// rule and recording a caught GFuncExc.
#pragma once

#include <string_view>

#include "common/refptr.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/host/values_request.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {

// The calling thread's request, not counted (values_thread.h); null without
// thread or request. Inline: every lookup asks.
inline ValuesRequest* CurrentRequest() {
  ValuesThread* thread = CurrentValuesThread();
  return thread ? thread->GetRequest() : nullptr;
}

// `value` (shared; null for none) becomes the holder's value and `name`
// (null or "": none) its name; the error stays. `name` may be the holder's
// own.
void Become(ZenItem& holder, ZenItemData* value, const GStr* name);
// The same, keeping the holder's name.
void ReplaceValue(ZenItem& holder, ZenItemData* value);
// A new undef value with `path` as name.
void BecomeUndef(ZenItem& holder, const GStr& path);

// The holder's name, '.' when it has one, and `member`.
GStr MemberPath(const ZenItem& holder, std::string_view member);
// The same for a holder named `name`.
GStr MemberPath(std::string_view name, std::string_view member);
// The same for a member name that is kept (an identifier's): the thread
// remembers the last paths it built with the two names they came from, and
// the same two names give the path built before, shared.
GStr KeptMemberPath(const ZenItem& holder, const GStr& member);
// A key or element name as a path member: lower case, with '.', '#' and '\'
// escaped by '\'.
GStr PathKey(const char* text);

// An access refused for the left operand's type: the left value's span
// becomes (left end, right start, right line), between the two operands.
void PointBetween(ZenItem& left, const ZenItem& right);

// Whether a missing member, element or key of `holder` is an error (the
// strict-miss rule of variable_access.h).
bool MissIsError(const ZenItem& holder, AssignmentAhead ahead, const ScannerView& scanner);

// The end of an access by member name or key, `found` what it found: its
// value shared under the path; else a miss: undef under the path, or, when
// the miss is an error, `message()` recorded and the holder left as it was.
template <class Message>
ZenItem& EndAccess(ZenItem& holder, const ZenItem* found, const GStr& path, const SourceSpan& span,
                   AssignmentAhead ahead, const ScannerView& scanner, Message&& message) {
  if (found) {
    Become(holder, found->GetValue(), &path);
  } else if (MissIsError(holder, ahead, scanner)) {
    holder.SetErrorMessage(message());
    return holder;
  } else {
    BecomeUndef(holder, path);
  }
  WriteSpan(holder, span);
  return holder;
}

// The exception's error becomes the holder's error; the exception is deleted.
void RecordRaised(ZenItem& holder, GFuncExc* raised);

}  // namespace zenop
