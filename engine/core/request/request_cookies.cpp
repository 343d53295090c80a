// Cookies: read once from the "Cookie" header into "W-Cookie-" entries of the
// request headers; set through the one "Set-Cookie" response header, which
// holds every cookie of the response, newest first.
#include <string_view>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/text/header_text_check.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"

namespace {

constexpr char kCookiePrefix[] = "W-Cookie-";
constexpr char kSetCookie[] = "Set-Cookie";

GStr CookieKey(const GStr& name) {
  GStr key(kCookiePrefix);
  key += name;
  return key;
}

std::string_view SkipBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The lines of an earlier "Set-Cookie" value that set other cookies than
// `name`, each after "\r\nSet-Cookie: ".
GStr OtherCookieLines(const GStr& previous, const GStr& name) {
  GStr kept;
  // The "=" belongs to the prefix, so that replacing "id" leaves a cookie "id2=5" alone.
  const GStr prefix = name + "=";
  std::string_view rest = previous.view();
  while (!rest.empty()) {
    const size_t cr = rest.find('\r');
    std::string_view line = rest.substr(0, cr);
    rest = cr == std::string_view::npos ? std::string_view() : rest.substr(cr + 1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    constexpr std::string_view kHeader = "Set-Cookie: ";
    // The first line of the value has no header name of its own while the kept ones do; without it
    // both compare alike. For name "b", "a=1\r\nSet-Cookie: b=2" gives "\r\nSet-Cookie: a=1".
    if (line.substr(0, kHeader.size()) == kHeader) line.remove_prefix(kHeader.size());
    if (line.substr(0, prefix.view().size()) == prefix.view()) continue;
    kept += "\r\nSet-Cookie: ";
    kept += GStr(line);
  }
  return kept;
}

}  // namespace

// Tries the entries before parsing, and parses at most once per request. Parsing removes the
// "Cookie" header, so later readers must come here and not to GetHeader.
const GStr* GHttpRequest::GetCookie(const GStr& name) {
  const GStr key = CookieKey(name);
  if (const GStr* value = request_headers_.GetValue(key)) return value;
  if (cookies_parsed_) return nullptr;
  ParseCookies();
  return request_headers_.GetValue(key);
}

void GHttpRequest::ParseCookies() {
  // Set before the header is looked for, so that a request without cookies is not parsed again at
  // each miss.
  cookies_parsed_ = true;
  const GStr* header = request_headers_.GetValue("Cookie");
  if (!header) return;
  // A copy, because the loop adds entries to the same header table while rest still points into
  // the text.
  const GStr text = *header;
  std::string_view rest = text.view();
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    const std::string_view piece = SkipBlanks(rest.substr(0, semicolon));
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    const size_t equals = piece.find('=');
    // A piece without "=" is skipped. The first "=" splits, so "a=b=c" stores "b=c" under
    // "W-Cookie-a".
    if (equals == std::string_view::npos) continue;
    request_headers_.Set(CookieKey(GStr(piece.substr(0, equals))), GStr(piece.substr(equals + 1)));
  }
  request_headers_.Remove(GStr("Cookie"));
}

bool GHttpRequest::SetCookie(const GStr& name, const GStr& value) {
  // Cookies travel in the headers, so once the output has left its initial state S038 is thrown
  // and nothing is stored.
  if (output_.GetState() != ResponseOutput::kNothing) {
    const refptr<GErrMsg> error = new GErrMsg('S', 38);
    throw new GFuncExc(error.get());
  }
  CheckHeaderText(name, value);
  GStr text = GStr::Format("%.255s=%.512s", name.c_str(), value.c_str());
  GStr https;
  if (GetServerVariable("HTTPS", https) && https.CompareNoCase("on") == 0 &&
      text.view().find("; secure") == std::string_view::npos && text.view().find("; Secure") == std::string_view::npos) {
    text += "; secure";
  }
  if (const GStr* previous = response_headers_.GetValue(GStr(kSetCookie))) {
    // The name is cut to 255 like in the format above; otherwise an earlier line of a longer name
    // would not be recognised and would stay beside the new one.
    text += OtherCookieLines(*previous, name.Left(255));
  }
  response_headers_.Set(GStr(kSetCookie), text);
  return true;
}
