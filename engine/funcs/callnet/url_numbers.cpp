// URLs kept in the session under numbers, so that a page can link to one by
// its number. The numbers come from one counter of the application.
#include "engine/core/session/gsession.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/funcs/callnet/callnet_handlers.h"
#include "engine/funcs/requests/current_request.h"

namespace callnet {
namespace {

GSession* CurrentSession(GHttpRequest* request) {
  GSession* session = request ? request->GetSession() : nullptr;
  G_ASSERT(session != NULL, "url_numbers");
  return session;
}

uint32_t NumberOf(double value) { return value > 0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : 0; }

}  // namespace

bool SaveUrl(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  GSession* session = CurrentSession(request.get());
  // The last text given is the URL, the last number the number; either may
  // come first.
  const ZenItem* url = nullptr;
  uint32_t number = 0;
  for (int i = 0; i < arguments.Count(); ++i) {
    if (arguments[i].GetType() == ZEN_STRING) url = &arguments[i];
    if (arguments[i].GetType() == ZEN_NUMBER) number = NumberOf(arguments[i].GetNumber());
  }
  const GStr text = url ? GStr(url->GetString()) : request->GetURL(true);
  result.SetNumber(session->SaveURL(text, number), 0);
  return true;
}

bool FetchUrl(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  const GStr url = CurrentSession(request.get())->FetchURL(NumberOf(arguments[0].GetNumber()));
  result.SetString(url.c_str(), url.GetLength());
  return true;
}

}  // namespace callnet
