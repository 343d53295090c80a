#include "engine/values/access/access_support.h"

#include <memory>

#include "engine/foundation/codecs/text_escapes.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/scope_stack.h"

namespace zenop {

refptr<ValuesRequest> CurrentRequest() {
  ValuesThread* thread = CurrentValuesThread();
  return thread ? thread->GetRequest() : nullptr;
}

void Become(ZenItem& holder, ZenItemData* value, const GStr* name) {
  const bool named = name && !name->IsEmpty();
  if (named && holder.HasName() && holder.GetName() == *name) {
    holder.ShareValue(value);  // the name it has already
    return;
  }
  const GStr kept = named ? *name : GStr();  // may be the holder's own name
  holder.ShareValue(value);
  holder.SetName(named ? &kept : nullptr);
}

void ReplaceValue(ZenItem& holder, ZenItemData* value) {
  Become(holder, value, holder.HasName() ? &holder.GetName() : nullptr);
}

void BecomeUndef(ZenItem& holder, const GStr& path) {
  const refptr<ZenItemData> undef = new ZenItemData();
  Become(holder, undef.get(), &path);
}

GStr MemberPath(const ZenItem& holder, std::string_view member) {
  GStr path = holder.GetName();
  if (!path.IsEmpty()) path += '.';
  path.Append(member.data(), static_cast<int>(member.size()));
  return path;
}

GStr PathKey(const char* text) {
  GStr key = cp1252::Lower(text);
  EscapeChars(key, ".#\\", '\\');
  return key;
}

void PointBetween(ZenItem& left, const ZenItem& right) {
  left.SetSource(left.GetSourceEnd(), right.GetSourceStart(), GetSourceLine(right));
}

bool MissIsError(const ZenItem& holder, AssignmentAhead ahead, const ScannerView& scanner) {
  if (ahead == kAddOrSubtractAssignment) return false;
  const int strictness = scanner.GetStrictness();
  if (strictness != 0) return strictness > 0;
  if (!holder.HasName()) return false;
  const refptr<ValuesRequest> request = CurrentRequest();
  if (!request) return false;
  // The scope before the first ':', the innermost one without.
  const std::string_view name = holder.GetName().view();
  const size_t colon = name.find(':');
  const GStr scope_name = colon == std::string_view::npos || colon == 0 ? GStr(".") : GStr(name.substr(0, colon));
  const GScope* scope = request->GetScopeStack().FindScope(scope_name, nullptr);
  return scope && scope->IsStrict();
}

void RecordRaised(ZenItem& holder, GFuncExc* raised) {
  const std::unique_ptr<GFuncExc> owned(raised);
  holder.SetError(owned->GetError().get());
}

}  // namespace zenop
