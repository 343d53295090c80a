// holder '[' index ']' and holder '{' key '}'.
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/values/access/access_support.h"

namespace zenop {
namespace {

// A list element by number or by name; false when the miss was an error
// (recorded).
bool ReadElement(ZenItem& holder, const ZenItem& index, AssignmentAhead ahead, const ScannerView& scanner,
                 refptr<ZenItem>& element) {
  // A tolerated miss also returns true, but with `element` null, and ArrayIndex turns that into
  // undef at the element's path.
  const GStr& array = holder.GetName();
  if (index.GetType() == ZEN_NUMBER) {
    const int number = index.GetInt();
    element = holder.GetListItem(number);
    if (element || !MissIsError(holder, ahead, scanner)) return true;
    holder.SetErrorMessage(holder.HasName()
                               ? GStr::Format("Array index %d is not valid for array '%s'", number, array.c_str())
                               : GStr::Format("Array index %d is not valid", number));
    return false;
  }
  element = holder.FindMember(index.GetString());
  if (element || !MissIsError(holder, ahead, scanner)) return true;
  holder.SetErrorMessage(holder.HasName() ? GStr::Format("Array '%s' has no member named '%s'", array.c_str(),
                                                         index.GetString())
                                          : GStr::Format("Array has no member named '%s'", index.GetString()));
  return false;
}

}  // namespace

// Span and path are taken from the holder before its value is replaced. A read then goes through
// ReadElement, while a following '=' leaves the element unread and only gives the holder the path
// that Assign stores along.
ZenItem& ArrayIndex(ZenItem& holder, const ZenItem& index, int token, const ScannerView& scanner) {
  const SourceSpan span{holder.GetSourceStart(), index.GetSourceEnd(), GetSourceLine(index)};
  const int type = holder.GetType();
  // A named value of another type gets past this test: an assignment may follow, and if none does,
  // MissIsError decides below whether it is an error.
  if (!holder.GetValue() || (!holder.HasName() && type != ZEN_LIST)) {
    PointBetween(holder, index);
    holder.SetErrorMessage(GStr("Datatype ") + holder.GetTypeName() + " has no members for array-operation");
    return holder;
  }
  if (type == ZEN_HASH) {
    PointBetween(holder, index);
    holder.SetErrorMessage("Hash cannot be accessed with array syntax");
    return holder;
  }
  const bool by_number = index.GetType() == ZEN_NUMBER;
  // For a holder named order.lines the number 2.7 is cut to 2 and gives "order.lines.#2"; the text
  // "#2" has its '#' escaped by PathKey, so the two cannot be confused.
  const GStr path = MemberPath(holder, by_number ? GStr::Format("#%d", index.GetInt()).view()
                                                 : PathKey(index.GetString()).view());
  const AssignmentAhead ahead = AssignmentFollows(token, scanner);
  refptr<ZenItem> element;
  if (ahead != kAssignment && type == ZEN_LIST) {
    if (!by_number && index.GetType() != ZEN_STRING) {
      holder.SetErrorMessage(GStr("Cannot index list with ") + index.GetTypeName());
      // Here the holder keeps its own name instead of taking the element's path.
      BecomeUndef(holder, holder.GetName());
      return holder;
    }
    if (!ReadElement(holder, index, ahead, scanner, element)) return holder;
  } else if (ahead != kAssignment && MissIsError(holder, ahead, scanner)) {
    holder.SetErrorMessage(GStr::Format("Variable '%s' is not an array", holder.GetName().c_str()));
    return holder;
  }
  // `element` holds a reference of its own, so the value stays alive even if Become releases the
  // list it came from.
  if (element && element->GetValue()) {
    Become(holder, element->GetValue(), &path);
  } else {
    BecomeUndef(holder, path);
  }
  WriteSpan(holder, span);
  return holder;
}

ZenItem& HashIndex(ZenItem& holder, const ZenItem& key, int token, const ScannerView& scanner) {
  const SourceSpan span{holder.GetSourceStart(), key.GetSourceEnd(), GetSourceLine(key)};
  const int type = holder.GetType();
  // An undef needs a name here, because the hash made for it below is stored under that name.
  if (type != ZEN_HASH && !(type == ZEN_UNDEF && holder.HasName())) {
    PointBetween(holder, key);
    holder.SetErrorMessage(GStr::Format("Datatype %s cannot be accessed with hash syntax", holder.GetTypeName()));
    return holder;
  }
  const GStr path = MemberPath(holder, PathKey(key.GetString()).view());
  if (type == ZEN_UNDEF) {
    // Indexing an undefined variable creates it as a hash, even for a read.
    const refptr<ZenItemData> hash = new ZenItemData();
    hash->SetHash();
    ReplaceValue(holder, hash.get());
    // The holder may carry an error already, so only a changed one tells that the store failed.
    const refptr<GErrMsg> before = holder.GetError();
    // This has to run while the holder still has the container's name: for h{"a"} the new hash is
    // stored as h, and only afterwards is the holder renamed to h.a.
    Assign(holder, holder);
    if (holder.GetError() != before) return holder;
  }
  const AssignmentAhead ahead = AssignmentFollows(token, scanner);
  // The key's type matters only when the entry is read: h{5} = 1 goes through with the key's text
  // in the path, while h{5} alone or before "+=" records an error and gives undef.
  if (ahead == kAssignment || key.GetType() != ZEN_STRING) {
    if (ahead != kAssignment) holder.SetErrorMessage(GStr("Cannot index hash with ") + key.GetTypeName());
    BecomeUndef(holder, path);
    WriteSpan(holder, span);
    return holder;
  }
  const refptr<ZenItem> entry = holder.FindMember(cp1252::Lower(key.GetString()));
  return EndAccess(holder, entry, path, span, ahead, scanner, [&] {
    return holder.HasName()
               ? GStr::Format("Hash '%s' has no item named '%s'", holder.GetName().c_str(), key.GetString())
               : GStr::Format("Hash has no item named '%s'", key.GetString());
  });
}

}  // namespace zenop
