// The response: redirect, headers, status, body, flush and compression; the
// request's headers, server variables and cookies.
#include <cstdlib>
#include <cstring>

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

bool CookieSet(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = CurrentRequest();
  result.SetBool(request && request->SetCookie(GStr(arguments[0].GetString()), GStr(arguments[1].GetString())));
  return true;
}

}  // namespace requests
