// holder '.' identifier: list elements by name, hash entries by key and
// object properties.
#include "engine/values/access/access_support.h"
#include "engine/values/model/zen_obj.h"

namespace zenop {
namespace {

// An object's property; the holder is named by the path in every outcome
// but the null object.
ZenItem& ReadProperty(ZenItem& holder, const ZenItem& identifier, const GStr& path, const SourceSpan& span) {
  // The pointer is borrowed from the holder's value, so the property must be fetched before Become
  // or ReplaceValue replaces that value.
  ZenObj* object = holder.GetObject();
  if (!object) {
    holder.SetErrorMessage("Cannot evaluate property for null object");
    const refptr<ZenItemData> undef = new ZenItemData();
    ReplaceValue(holder, undef.get());
    // Failures span the identifier alone, so that the error points at the property's name; a
    // successful read spans the whole access.
    WriteSpan(holder, SpanOf(identifier));
    return holder;
  }
  refptr<ZenItemData> value;
  try {
    value = object->GetProperty(identifier.GetName());
    if (value) {
      Become(holder, value.get(), &path);
      WriteSpan(holder, span);
      return holder;
    }
    // An unknown property and a raised GFuncExc both go on to the common end below, which leaves
    // undef under the property's path.
    holder.SetErrorMessage(GStr::Format("Unknown property '%s'", identifier.GetName().c_str()));
  } catch (GFuncExc* raised) {
    RecordRaised(holder, raised);
  }
  const refptr<ZenItemData> undef = new ZenItemData();
  Become(holder, undef.get(), &path);
  WriteSpan(holder, SpanOf(identifier));
  return holder;
}

}  // namespace

// Goes straight to ReadProperty with the span and path MemberAccess would compute, without its
// type test or lookahead; the caller must have settled both.
ZenItem& PropertyRead(ZenItem& holder, const ZenItem& identifier) {
  const SourceSpan span{holder.GetSourceStart(), identifier.GetSourceEnd(), GetSourceLine(holder)};
  return ReadProperty(holder, identifier, KeptMemberPath(holder, identifier.GetName()), span);
}

ZenItem& MemberAccess(ZenItem& holder, const ZenItem& identifier, int token, const ScannerView& scanner) {
  const SourceSpan span{holder.GetSourceStart(), identifier.GetSourceEnd(), GetSourceLine(holder)};
  const int type = holder.GetType();
  // Lists and objects may be nameless, such as a method's result, but a nameless hash is refused.
  if (!holder.GetValue() || (!holder.HasName() && type != ZEN_LIST && type != ZEN_OBJECT)) {
    PointBetween(holder, identifier);
    holder.SetErrorMessage(GStr("Datatype ") + holder.GetTypeName() + " has no members for dot-access");
    return holder;
  }
  const GStr& member = identifier.GetName();
  const GStr path = KeptMemberPath(holder, member);
  const AssignmentAhead ahead = AssignmentFollows(token, scanner);
  // Tested before the object case, so that obj.x = 1 does not read the property x first.
  if (ahead == kAssignment) {
    BecomeUndef(holder, path);
    WriteSpan(holder, span);
    return holder;
  }
  if (type == ZEN_OBJECT) return ReadProperty(holder, identifier, path, span);

  // Other named types, a number for instance, have nothing to search and end as a miss. The holder
  // still has the container's name here, which the message below uses.
  const refptr<ZenItem> found = type == ZEN_LIST || type == ZEN_HASH ? holder.FindMember(member) : nullptr;
  return EndAccess(holder, found, path, span, ahead, scanner, [&] {
    return holder.HasName()
               ? GStr::Format("Variable '%s' has no member named '%s'", holder.GetName().c_str(), member.c_str())
               : GStr::Format("Variable has no member named '%s'", member.c_str());
  });
}

}  // namespace zenop
