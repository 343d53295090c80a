// Values as binary blobs in the serial form of values, and back.
#include <sstream>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/codecs/codec_handlers.h"
#include "engine/values/serial/zen_serial.h"

namespace codecs {

// The holder's name goes with the value when the argument carries one.
bool BlobEncode(ZenItem& result, const PositionalArguments& arguments) {
  std::string bytes;
  AppendSerial(bytes, arguments[0]);
  result.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

// A blob may come from outside (a cookie, a form, a file): the reader checks
// every length against the bytes present and limits the nesting, and whatever
// it cannot take is S051. Bytes after the first value are ignored.
bool BlobDecode(ZenItem& result, const PositionalArguments& arguments) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(arguments[0].GetBinaryData()),
                                    static_cast<size_t>(arguments[0].GetBinaryLength())));
  ZenItem decoded;
  try {
    in >> decoded;
  } catch (GFatalExc* raised) {
    delete raised;
    const refptr<GErrMsg> error = new GErrMsg('S', 51);
    throw new GFuncExc(error.get());
  }
  result = decoded;
  return true;
}

}  // namespace codecs
