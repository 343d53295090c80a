// one_of and contains: the first element (or hash value) that is the value
// looked for. Two values that cannot be compared end the search with the
// comparison's error on the result.
#include <cstring>

#include "engine/funcs/lists/item_match.h"
#include "engine/funcs/lists/list_handlers.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"

namespace lists {
namespace {

// Calls visit(element, name) for each list element or hash value in order
// until it answers false; a hash value is named by its key.
template <class Visit>
void VisitValues(const ZenItem& values, Visit visit) {
  if (const ZenHash* hash = values.GetHash()) {
    bool going = true;
    hash->ForEach([&](const GVarNode& node) {
      if (going && node.GetItem()) going = visit(*node.GetItem(), node.GetName());
    });
    return;
  }
  for (int i = 0; i < values.GetListCount(); ++i) {
    const refptr<ZenItem> element = values.GetListItem(i);
    if (!visit(*element, element->GetName())) return;
  }
}

// The first element that matches, or null; `failure` receives the error
// of a comparison that could not be made.
refptr<ZenItem> FirstMatching(const ZenItem& values, const ZenItem& wanted, refptr<GErrMsg>& failure) {
  refptr<ZenItem> found;
  ZenItem compared;
  VisitValues(values, [&](const ZenItem& item, const GStr& name) {
    const ItemMatch match = MatchItem(item, wanted, compared);
    if (match == ItemMatch::kIncomparable) failure = compared.GetError();
    if (match == ItemMatch::kYes) {
      found = new ZenItem(item);
      found->SetName(name.IsEmpty() ? nullptr : &name);
    }
    return match == ItemMatch::kNo;
  });
  return found;
}

void SetFailure(ZenItem& result, GErrMsg* failure) {
  result.Reset();
  result.SetError(failure);
}

}  // namespace

// Without a match: the default, else a list's first element, else undef.
bool OneOf(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& values = arguments[1];
  refptr<GErrMsg> failure;
  const refptr<ZenItem> found = FirstMatching(values, arguments[0], failure);
  if (failure) {
    SetFailure(result, failure.get());
  } else if (found) {
    result = *found;
  } else if (arguments.Count() > 2) {
    result = arguments[2];
  } else if (values.GetListCount() > 0) {
    result = *values.GetListItem(0);
  } else {
    result.Reset();
  }
  return true;
}

bool Contains(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& where = arguments[0];
  const ZenItem& wanted = arguments[1];
  if (where.GetType() == ZEN_STRING) {
    const char* text = where.GetString();
    const ZenRegexp* regexp = wanted.GetType() == ZEN_REGEXP ? wanted.GetValue()->GetRegexp() : nullptr;
    result.SetBool(regexp ? FindMatch(*regexp, text, std::strlen(text), 0) >= 0
                          : std::strstr(text, wanted.GetString()) != nullptr);
    return true;
  }
  refptr<GErrMsg> failure;
  const refptr<ZenItem> found = FirstMatching(where, wanted, failure);
  if (failure) {
    SetFailure(result, failure.get());
  } else {
    result.SetBool(found != nullptr);
  }
  return true;
}

}  // namespace lists
