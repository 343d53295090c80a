/*
 * Answers a request that gets no page. DenyMethod, DenyAccess and RequestLogin write the status
 * line first and then a small HTML body, and return to the caller; NotFound writes nothing and
 * throws, leaving the answer to whoever catches the error. RequestLogin gets its URL from
 * LoginLocation and has it checked as header text before any output is made.
 */
#include "engine/core/action/answers/action_answers.h"

#include "engine/core/global/gglobal.h"
#include "engine/core/request/text/header_text_check.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// Takes a copy because HtmlEscape changes its argument in place; the caller's text stays as it
// was.
GStr Escaped(GStr text) {
  HtmlEscape(text);
  return text;
}

GStr PathArgument(const GStr& path) { return GStr::Format("path='%s'", path.c_str()); }

// The login page's URL for this request: where to come back to, and the
// session that had timed out when there is one.
GStr LoginLocation(GHttpRequest& request, const GStr& path) {
  // Path and query are joined before encoding so that they travel as one value: "/a" with the
  // query "x=1" becomes "/a?x=1", which is then encoded as a whole.
  GStr target = path;
  if (!request.GetQuery().IsEmpty()) target += "?" + request.GetQuery();
  UrlEncode(target);
  GStr location = request.GetScriptName() + action_answers::kLoginPage + "?method=" + request.GetMethod() +
                  "&target=" + target;
  GSession* session = request.GetSession();
  // The session id is added just for an expired session; one that merely lacks a user sends the
  // client to the login page without it.
  if (session != nullptr && session->IsExpired(GGlobal::Current()->GetClock())) {
    location += GStr("&timed_out_session=") + session->GetId().c_str();
  }
  return location;
}

}  // namespace

void DenyMethod(GHttpRequest& request, const GStr& path) {
  TraceScope trace("GAction::DenyMethod", [&] {
    return GStr::Format("method='%s, path='%s'", request.GetMethod().c_str(), path.c_str());
  });
  request.HttpOK("405 Method Not Allowed", "Allow: GET, PUT, POST, OPTIONS");
  request.WriteString(GStr::Format(
      "<html><head><title>Method Not Allowed</title></head>\n<body><h1>Method Not Allowed</h1>\n"
      "<p>The specified method <b>%s</b> is not allowed for the path <b>%s</b></p>\n</body></html>\n",
      Escaped(request.GetMethod()).c_str(), Escaped(path).c_str()));
}

void DenyAccess(GHttpRequest& request, const GStr& path) {
  TraceScope trace("GAction::DenyAccess", [&] { return PathArgument(path); });
  request.HttpOK("403 Access Denied");
  request.WriteString(GStr::Format(
      "<html><head><title>Access Denied</title></head>\n<body><h1>Access Denied</h1>\n"
      "<p>You do not have enough rights to access the path <b>%s</b></p>\n</body></html>\n",
      Escaped(path).c_str()));
}

void NotFound(const GStr& path) {
  TraceScope trace("GAction::NotFound", [&] { return PathArgument(path); });
  // The error page inserts attributes as text: the path goes in as it is.
  refptr<GErrMsg> error = new GErrMsg('H', 15);
  error->SetAttr("url", path.c_str());
  error->SetAttr("description", "Path not supported!");
  throw new GHttpExc(error.get());
}

void RequestLogin(GHttpRequest& request, const GStr& path) {
  TraceScope trace("GAction::RequestLogin");
  // Built once, so that the Location header and the link in the body name the same URL.
  const GStr location = LoginLocation(request, path);
  // The script name comes from the host; the rest is encoded here.
  CheckHeaderText("Location", location);
  request.HttpOK("302 Moved",
                 GStr::Format("Location: %s\r\nExpires: Thu, 01 Jan 1970 00:00:00 GMT", location.c_str()).c_str());
  // The URL holds '&' between its parameters, so it is escaped for the href attribute; the header
  // above takes it unescaped.
  request.WriteString(GStr::Format(
      "<html><head><title>Document Moved</title></head>\n<body><h1>Document moved</h1>\n"
      "<p>The requested document can be found <a href=\"%s\">here</a>.</p></body></html>\n",
      Escaped(location).c_str()));
  request.Close(false, false);
}
