// A POST body read field by field while it arrives: the next field's
// description, then its value in pieces.
#include <algorithm>

#include "engine/funcs/requests/current_request.h"
#include "engine/funcs/requests/request_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace requests {
namespace {

// A wait for the body never lasts longer; a timeout out of 0..this means it.
constexpr int kLongestValueWaitMs = 600000;

}  // namespace

bool GetPostDataPart(ZenItem& result, const PositionalArguments&) {
  const refptr<GHttpRequest> request = CurrentRequest();
  ZenItem description;
  // The closing boundary of a multipart body describes no field.
  if (!request || !request->AsyncReadNextPart(description) || description.GetListCount() == 0) {
    result.SetUndef();
    return true;
  }
  result = description;
  return true;
}

bool GetPostDataValue(ZenItem& result, const PositionalArguments& arguments) {
  const int maximum = std::max(0, ToInt32(arguments[0].GetNumber()));
  const int wanted = arguments.Count() > 1 ? std::clamp(ToInt32(arguments[1].GetNumber()), 0, maximum) : maximum;
  int timeout_ms = arguments.Count() > 2 ? ToInt32(arguments[2].GetNumber()) : -1;
  if (timeout_ms < 0 || timeout_ms > kLongestValueWaitMs) timeout_ms = kLongestValueWaitMs;
  const refptr<GHttpRequest> request = CurrentRequest();
  ZenItem piece;
  if (!request || request->AsyncReadNextValue(piece, maximum, wanted, timeout_ms) ==
                      AsyncFormReader::ValueRead::kFailed) {
    result.SetUndef();
    return true;
  }
  if (piece.GetType() == ZEN_BINARY) {
    result.SetBinary(piece.GetBinaryData(), piece.GetBinaryLength());
  } else {
    result.SetBinary("", 0);
  }
  return true;
}

}  // namespace requests
