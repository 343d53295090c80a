/*
 * Converts a script number to a format width and throws W030 when it lies outside plus or minus
 * kMaxFormatWidth, both limits being allowed.
 */
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/numberformat/number_format_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace numberformat {

int CheckedWidth(const ZenItem& width) {
  const int value = ToInt32(width.GetNumber());
  if (value > kMaxFormatWidth || value < -kMaxFormatWidth) {
    const refptr<GErrMsg> error = new GErrMsg('W', 30);
    throw new GFuncExc(error.get());
  }
  return value;
}

}  // namespace numberformat
