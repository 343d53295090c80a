// What a value is: defined, is_set and their variadic forms, typeof,
// objtype and refcount.
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/funcs/valueinfo/value_info_handlers.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_obj.h"

namespace valueinfo {
namespace {

bool IsDefined(const ZenItem& item) { return item.GetType() != ZEN_UNDEF; }

// NaN is set (it is not 0), and so is every regexp and object.
bool HoldsSetValue(const ZenItem& item) {
  switch (item.GetType()) {
    case ZEN_BOOL: return item.GetBool();
    case ZEN_NUMBER: return item.GetNumber() != 0;
    case ZEN_STRING: return item.GetString()[0] != '\0';
    case ZEN_REGEXP:
    case ZEN_OBJECT: return true;
    case ZEN_DATETIME: {
      const GDateTime* date = item.GetDateTime();
      return date->HasDate() || date->HasTime();
    }
    case ZEN_LIST: return item.GetListCount() > 0;
    case ZEN_BINARY: return item.GetBinaryLength() > 0;
    case ZEN_HASH: return item.GetHash()->GetCount() > 0;
    default: return false;  // undef, identifier
  }
}

// Calls visit(item) for each item the variadic forms examine, until it
// answers true: the elements of a single list argument, else the arguments.
template <class Visit>
void VisitExamined(const PositionalArguments& arguments, Visit visit) {
  if (arguments.Count() == 1 && arguments[0].GetType() == ZEN_LIST) {
    const ZenItem& list = arguments[0];
    for (int i = 0; i < list.GetListCount(); ++i) {
      const refptr<ZenItem> element = list.GetListItem(i);
      if (visit(*element)) return;
    }
    return;
  }
  for (int i = 0; i < arguments.Count(); ++i) {
    if (visit(arguments[i])) return;
  }
}

bool Count(ZenItem& result, const PositionalArguments& arguments, bool (*qualifies)(const ZenItem&)) {
  int count = 0;
  VisitExamined(arguments, [&](const ZenItem& item) {
    if (qualifies(item)) ++count;
    return false;
  });
  result.SetNumber(count, 0);
  return true;
}

// The first qualifying item's name and value, so the result still tells
// which variable supplied it; undef without name when none qualifies.
bool First(ZenItem& result, const PositionalArguments& arguments, bool (*qualifies)(const ZenItem&)) {
  bool found = false;
  VisitExamined(arguments, [&](const ZenItem& item) {
    if (!qualifies(item)) return false;
    result = item;
    return found = true;
  });
  if (!found) result.Reset();
  return true;
}

ZenObj& ObjectOf(const ZenItem& item) {
  ZenObj* object = item.GetObject();
  if (!object) {  // an object value read back from its serial form holds none
    const refptr<GErrMsg> error = new GErrMsg('S', 43);
    throw new GFuncExc(error.get());
  }
  return *object;
}

}  // namespace

bool Defined(ZenItem& result, const PositionalArguments& arguments) {
  result.SetBool(IsDefined(arguments[0]));
  return true;
}

bool IsSet(ZenItem& result, const PositionalArguments& arguments) {
  result.SetBool(HoldsSetValue(arguments[0]));
  return true;
}

bool FirstDefinedOf(ZenItem& result, const PositionalArguments& arguments) {
  return First(result, arguments, IsDefined);
}

bool CountDefinedOf(ZenItem& result, const PositionalArguments& arguments) {
  return Count(result, arguments, IsDefined);
}

// Each item is tested as is_set tests its argument.
bool FirstSetOf(ZenItem& result, const PositionalArguments& arguments) {
  return First(result, arguments, HoldsSetValue);
}

bool CountSetOf(ZenItem& result, const PositionalArguments& arguments) {
  return Count(result, arguments, HoldsSetValue);
}

bool TypeOf(ZenItem& result, const PositionalArguments& arguments) {
  result.SetString(arguments[0].GetTypeName());
  return true;
}

bool ObjType(ZenItem& result, const PositionalArguments& arguments) {
  const GStr type = ObjectOf(arguments[0]).GetObjType();
  result.SetString(type);
  return true;
}

// Less the reference of the value the argument holds.
bool RefCount(ZenItem& result, const PositionalArguments& arguments) {
  result.SetNumber(ObjectOf(arguments[0]).RefCount() - 1, 0);
  return true;
}

}  // namespace valueinfo
