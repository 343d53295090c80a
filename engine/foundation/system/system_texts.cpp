/*
 * Turns an error code into text by asking the Win32 table, then the WinINet table and last the C
 * library.
 */
#include "engine/foundation/system/system_texts.h"

#include <cstring>
#include <string>

#include "platform/base/internet_response.h"
#include "platform/base/last_error.h"
#include "platform/text/win32_texts.h"

namespace {

constexpr uint32_t kInternetExtendedError = 12003;

}  // namespace

GStr GetErrorText(uint32_t code) {
  const int number = static_cast<int>(code);
  const char* text = platform::Win32ErrorText(code);
  if (text == nullptr) text = platform::WinInetErrorText(code);
  GStr message;
  if (text != nullptr) {
    message = text;
  } else {
    char buffer[1024];
    // The GNU strerror_r returns the text's address, which need not be `buffer`, so the return
    // value is used.
    message = strerror_r(number, buffer, sizeof buffer);
  }
  message.Remove('\r');
  message.Remove('\n');
  GStr result = GStr::Format("%s (%d)", message.c_str(), number);
  // Added after the line breaks were removed, so the server's reply keeps its own.
  if (code == kInternetExtendedError) {
    result += '\n';
    result += GStr(platform::GetLastInternetResponse());
  }
  return result;
}

GStr GetLastErrorText() { return GetErrorText(platform::GetLastError()); }
