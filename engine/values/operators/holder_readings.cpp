/*
 * Free functions that read a holder's regexp, precision and source line, with a null regexp when
 * the holder has no value.
 */
#include "engine/values/model/zen_item_data.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {

const ZenRegexp* GetRegexp(const ZenItem& holder) {
  const ZenItemData* value = holder.GetValue();
  return value ? value->GetRegexp() : nullptr;
}

int GetPrecision(const ZenItem& holder) { return holder.GetPrecision(); }

int GetSourceLine(const ZenItem& holder) { return holder.GetSourceLine(); }

}  // namespace zenop
