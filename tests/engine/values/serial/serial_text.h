// Serial forms as test text: write a holder to a string, read one back, and
// the detail text of a C005 raised by a reader.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "common/refptr.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/serial/zen_serial.h"

inline std::string SerialOf(const ZenItem& holder) {
  std::ostringstream out;
  out << holder;
  return out.str();
}

inline refptr<ZenItem> ReadSerial(const std::string& text) {
  std::istringstream in(text);
  refptr<ZenItem> holder = new ZenItem();
  in >> *holder;
  return holder;
}

// The error code and detail of what reading `text` raised; "" when nothing was.
struct ReadFailure {
  std::string code;
  std::string detail;
};
inline ReadFailure ReadFailureOf(const std::string& text) {
  try {
    ReadSerial(text);
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    return {owned->GetError()->GetCode().str(), owned->GetError()->GetDebugInfo().str()};
  }
  return {};
}
