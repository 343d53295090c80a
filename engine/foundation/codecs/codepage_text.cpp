/*
 * Converts text between two code pages by way of UTF-16. In both public functions one side is
 * UTF-8 and the caller names the other. A failure in either half ends in ThrowCodePageError, which
 * builds the S017 error from the thread's last error and throws it.
 */
#include "engine/foundation/codecs/codepage_text.h"

#include <string>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"

namespace {

[[noreturn]] void ThrowConversionError() { ThrowCodePageError("MultiByteToWideChar"); }

GStr Convert(const GStr& text, uint32_t from, uint32_t to) {
  if (text.IsEmpty()) return GStr();
  std::u16string wide;
  if (!platform::CodePageToUtf16(text.view(), from, wide)) ThrowConversionError();
  std::string out;
  if (!platform::Utf16ToCodePage(wide, to, out)) ThrowConversionError();
  return GStr(std::string_view(out));
}

}  // namespace

void ThrowCodePageError(const char* operation) {
  // Read first, as the allocations and calls below could change the thread's last error.
  uint32_t code = platform::GetLastError();
  refptr<GErrMsg> error = new GErrMsg('S', 17);
  error->SetAttr("winfunc", operation);
  error->SetAttr("resultcode", GStr::Format("0x%X", code));
  error->SetAttr("description", GetErrorText(code));
  // Thrown as a pointer, so a handler must catch a pointer type.
  throw new GFuncExc(error);
}

GStr CodePageToUtf8(const GStr& text, uint32_t code_page) {
  return Convert(text, code_page, platform::kCodePageUtf8);
}

GStr Utf8ToCodePage(const GStr& text, uint32_t code_page) {
  return Convert(text, platform::kCodePageUtf8, code_page);
}
