/*
 * Carries out the steps that variable accesses share: storing a value and name in a holder,
 * building the dotted path that becomes the name, and deciding whether a miss is an error. Value
 * changes here go through Become, which shares the value rather than copying it. Built paths are
 * cached per thread, so that cache needs no lock.
 */
#include "engine/values/access/access_support.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/foundation/codecs/text_escapes.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/scope_stack.h"

namespace zenop {

void Become(ZenItem& holder, ZenItemData* value, const GStr* name) {
  const bool named = name && !name->IsEmpty();
  // The address test comes first because it spares comparing the text when the holder's own name
  // is passed in, as ReplaceValue does.
  if (named && holder.HasName() && (&holder.GetName() == name || holder.GetName() == *name)) {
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

GStr MemberPath(const ZenItem& holder, std::string_view member) { return MemberPath(holder.GetName().view(), member); }

GStr MemberPath(std::string_view name, std::string_view member) {
  const size_t dot = name.empty() ? 0 : 1;
  // "form" and "id" give 4 + 1 + 2 = 7 characters, "form.id"; an empty name adds no dot and gives
  // "id".
  const auto length = static_cast<int>(name.size() + dot + member.size());
  GStr path;
  char* text = path.GetBufferSetLength(length);
  std::memcpy(text, name.data(), name.size());
  if (dot != 0) text[name.size()] = '.';
  std::memcpy(text + name.size() + dot, member.data(), member.size());
  path.ReleaseBuffer(length);
  return path;
}

GStr KeptMemberPath(const ZenItem& holder, const GStr& member) {
  // A few recent paths, by the characters' addresses of both names. The
  // entry holds both names, so their characters can neither change (a
  // shared text is copied before a change) nor be freed and reused: the same
  // addresses are the same texts.
  struct Built {
    GStr name, member, path;
  };
  constexpr size_t kEntries = 64;
  thread_local std::array<Built, kEntries> built;
  const GStr& name = holder.GetName();
  const auto address = reinterpret_cast<uintptr_t>(name.c_str()) ^ (reinterpret_cast<uintptr_t>(member.c_str()) >> 4);
  // Different pairs can land on the same entry; the address comparison decides, and a mismatch
  // overwrites the entry. An empty path marks one not filled yet.
  Built& entry = built[(address >> 4) % kEntries];
  if (entry.name.c_str() != name.c_str() || entry.member.c_str() != member.c_str() || entry.path.IsEmpty()) {
    entry = Built{name, member, MemberPath(holder, member.view())};
  }
  return entry.path;
}

GStr PathKey(const char* text) {
  // "A.B" becomes "a\.b", so a dot inside a key is not taken for the one that separates path
  // members.
  GStr key = cp1252::Lower(text);
  EscapeChars(key, ".#\\", '\\');
  return key;
}

void PointBetween(ZenItem& left, const ZenItem& right) {
  left.SetSource(left.GetSourceEnd(), right.GetSourceStart(), GetSourceLine(right));
}

bool MissIsError(const ZenItem& holder, AssignmentAhead ahead, const ScannerView& scanner) {
  // Tested before the strictness, so a miss ahead of += or -= is no error even in strict mode.
  if (ahead == kAddOrSubtractAssignment) return false;
  const int strictness = scanner.GetStrictness();
  // A positive setting makes the miss an error and a negative one allows it; only 0 leaves the
  // decision to the scope.
  if (strictness != 0) return strictness > 0;
  if (!holder.HasName()) return false;
  ValuesRequest* const request = CurrentRequest();
  if (!request) return false;
  // The scope before the first ':', the innermost one without.
  const std::string_view name = holder.GetName().view();
  const size_t colon = name.find(':');
  // "form:a.b" asks scope "form"; "a.b" and ":a" ask ".". A scope that is not found counts as not
  // strict.
  const GStr scope_name = colon == std::string_view::npos || colon == 0 ? GStr(".") : GStr(name.substr(0, colon));
  const GScope* scope = request->GetScopeStack().FindScope(scope_name, nullptr);
  return scope && scope->IsStrict();
}

void RecordRaised(ZenItem& holder, GFuncExc* raised) {
  // Takes over the raw exception pointer, so it is deleted on return.
  const std::unique_ptr<GFuncExc> owned(raised);
  holder.SetError(owned->GetError().get());
}

}  // namespace zenop
