// The clipboard functions over the process's clipboard store: plain text or
// any registered format, and HTML in the "HTML Format" that office programs
// read, with its header of byte offsets.
#include <cstring>
#include <string>

#include "engine/foundation/codecs/codepage_text.h"
#include "engine/funcs/callnet/callnet_handlers.h"
#include "engine/funcs/callnet/clipboard_store.h"

namespace callnet {
namespace {

// A number is the format itself, a text the name of a registered format.
uint32_t FormatOf(const PositionalArguments& arguments, int at) {
  if (arguments.Count() <= at) return kClipboardText;
  const ZenItem& format = arguments[at];
  if (format.GetType() == ZEN_STRING) return RegisterClipboardFormat(format.GetString());
  const double number = format.GetNumber();
  return number > 0 && number < 4294967296.0 ? static_cast<uint32_t>(number) : 0;
}

constexpr char kStartFragment[] = "<!--StartFragment-->";
constexpr char kEndFragment[] = "<!--EndFragment-->";

// The header and body of the HTML clipboard format: the offsets count bytes
// from the start of the data, the header's own 145 included.
std::string HtmlClipboardData(const std::string& html) {
  std::string body = html;
  if (body.find(kStartFragment) == std::string::npos) body.insert(0, kStartFragment);
  if (body.find(kEndFragment) == std::string::npos) body += kEndFragment;
  // Eight digits keep the header at 145 bytes for data below 100 MB.
  constexpr int kHeader = 145;
  const int start = kHeader + static_cast<int>(body.find(kStartFragment) + std::strlen(kStartFragment));
  const int end = kHeader + static_cast<int>(body.find(kEndFragment));
  const int end_html = kHeader + static_cast<int>(body.size());
  const GStr data = GStr::Format(
      "Version:0.9\r\nStartHTML:%08d\r\nEndHTML:%08d\r\nStartFragment:%08d\r\nEndFragment:%08d\r\n"
      "StartSelection:%08d\r\nEndSelection:%08d\r\n",
      kHeader, end_html, start, end, start, end);
  return data.str() + body;
}

}  // namespace

bool ClipboardGet(ZenItem& result, const PositionalArguments& arguments) {
  const std::optional<std::string> text = ReadClipboard(FormatOf(arguments, 0));
  if (text) {
    result.SetString(text->data(), static_cast<int>(text->size()));
  } else {
    result.SetUndef();
  }
  return true;
}

bool ClipboardPut(ZenItem& result, const PositionalArguments& arguments) {
  WriteClipboard(FormatOf(arguments, 1), arguments[0].GetString(), arguments.Count() > 2 && arguments[2].GetBool());
  result.SetUndef();
  return true;
}

bool ClipboardPutHtml(ZenItem& result, const PositionalArguments& arguments) {
  const GStr html = CodePageToUtf8(GStr(arguments[0].GetString()), 0);
  WriteClipboard(RegisterClipboardFormat("HTML Format"), HtmlClipboardData(html.str()), false);
  result.SetUndef();
  return true;
}

}  // namespace callnet
