// The response: redirect, headers, status, body, flush and compression; the
// request's headers, server variables and cookies.
#include <cstdlib>
#include <cstring>

#include "engine/funcs/registry/coded_errors.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/funcs/requests/request_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace requests {
namespace {

void SetText(ZenItem& result, const GStr* text) {
  if (text) {
    result.SetString(text->c_str(), text->GetLength());
  } else {
    result.SetUndef();
  }
}

constexpr char kCookieSeparators[] = ";,";

// S004 when `text` holds a control character or one of `refused`.
void RefuseInCookie(const char* part, const GStr& text, const char* refused) {
  for (const char c : text.view()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F && std::strchr(refused, c) == nullptr) continue;
    const GStr shown = *refused ? "';', ',' or a control character" : "a control character";
    RaiseCoded('S', 4, {{"errmsg", GStr::Format("The cookie %s may not contain %s", part, shown.c_str())}});
  }
}

bool HeadersUnsent(GHttpRequest& request) {
  return request.GetOutput().GetState() < ResponseOutput::kHeadersSent;
}

}  // namespace

bool HttpRedirect(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  result.SetBool(request && request->Redirect(GStr(arguments[0].GetString())));
  return true;
}

bool HttpGetHeader(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  GStr value;
  SetText(result, request && request->GetHeader(arguments[0].GetString(), value) ? &value : nullptr);
  return true;
}

bool HttpSetHeader(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  result.SetBool(request && request->SetHeader(GStr(arguments[0].GetString()), GStr(arguments[1].GetString())));
  return true;
}

// The name stays remembered as removed, so the defaults a status adds do
// not bring it back.
bool HttpRemoveHeader(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  if (!request) {
    result.SetBool(false);
    return true;
  }
  request->GetResponseHeaders().Remove(GStr(arguments[0].GetString()));
  result.SetBool(HeadersUnsent(*request));
  return true;
}

// A status line without a leading number sets nothing: the first output
// then answers "200 OK" rather than sending a status of 0.
bool HttpResponse(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  const char* status = arguments[0].GetString();
  result.SetBool(request && std::atoi(status) != 0 && request->HttpOK(status));
  return true;
}

bool HttpGetVar(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  GStr value;
  SetText(result, request && request->GetServerVariable(arguments[0].GetString(), value) ? &value : nullptr);
  return true;
}

bool HttpWrite(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  const ZenItem& value = arguments[0];
  const bool binary = value.GetType() == ZEN_BINARY;
  const char* bytes = binary ? reinterpret_cast<const char*>(value.GetBinaryData()) : value.GetString();
  const int length = binary ? value.GetBinaryLength() : static_cast<int>(std::strlen(bytes));
  if (length == 0) {
    result.SetBool(true);
    return true;
  }
  result.SetBool(request && request->Write(bytes, length, true, false, true));
  return true;
}

bool HttpFlush(ZenItem& result, const PositionalArguments&) {
  if (const refptr<GHttpRequest> request = CurrentRequest()) request->Flush(false, true);
  result.SetUndef();
  return true;
}

bool HttpCompression(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  if (!request) {
    result.SetNumber(0, 0);
    return true;
  }
  ResponseOutput& output = request->GetOutput();
  int16_t mode = output.GetCompression();
  if (arguments.Count() == 1) {
    const ZenItem& wanted = arguments[0];
    const double number = wanted.GetType() == ZEN_BOOL ? (wanted.GetBool() ? 1 : 0) : wanted.GetNumber();
    mode = output.SetCompression(static_cast<int16_t>(ToInt32(number)));
  }
  result.SetNumber(mode, 0);
  return true;
}

bool CookieGet(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  SetText(result, request ? request->GetCookie(GStr(arguments[0].GetString())) : nullptr);
  return true;
}

// The name and value are the page's data, often the client's: one holding
// ';' or ',' would add attributes (Domain, Max-Age) or cookies of its own.
// Attributes, the page's own text, come as the third argument.
bool CookieSet(ZenItem& result, const PositionalArguments& arguments) {
  const GStr name(arguments[0].GetString());
  const GStr value(arguments[1].GetString());
  RefuseInCookie("name", name, kCookieSeparators);
  RefuseInCookie("value", value, kCookieSeparators);
  GStr text = value;
  if (arguments.Count() > 2) {
    const GStr attributes(arguments[2].GetString());
    RefuseInCookie("attributes", attributes, "");
    if (!attributes.IsEmpty()) text += "; " + attributes;
  }
  const refptr<GHttpRequest> request = CurrentRequest();
  result.SetBool(request && request->SetCookie(name, text));
  return true;
}

}  // namespace requests
