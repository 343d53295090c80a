/*
 * Fills a scope from a POST body in the way its content type asks for. ParsePostInput tests the
 * media type and hands the body either to the request's query parser or to a GMultipart. For the
 * second, FindMultipartBoundary first cuts the boundary out of the same header, since the parts
 * can't be told apart without it.
 */
#include "engine/pages/serving/post_form_input.h"

#include <strings.h>

#include <string_view>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/request_input/gmultipart.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/errors/glog.h"

namespace {

constexpr std::string_view kUrlEncoded = "application/x-www-form-urlencoded";
constexpr std::string_view kMultipart = "multipart/form-data";

// The size test has to come first: a view need not end in a NUL, so strncasecmp could otherwise
// read past a short text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

bool FindMultipartBoundary(const GStr& content_type, GStr& boundary) {
  const std::string_view text = content_type.view();
  // Written as a sum because size() is unsigned: for a text under 8 characters, size() - 8 would
  // wrap round to a huge limit.
  for (size_t at = 0; at + 8 <= text.size(); ++at) {
    if (strncasecmp(text.data() + at, "boundary", 8) != 0) continue;
    // Blanks and "=" are skipped in any mix, so `boundary = abc` gives `abc`.
    size_t start = at + 8;
    while (start < text.size() && (IsBlank(text[start]) || text[start] == '=')) ++start;
    size_t end = start;
    if (start < text.size() && text[start] == '"') {
      end = text.find('"', start + 1);
      // A quoted value may hold ";" or blanks: `boundary="a;b"` gives `"a;b"`, quotes included. If
      // the closing quote is missing, the rest of the header is taken.
      end = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      while (end < text.size() && text[end] != ';' && !IsBlank(text[end])) ++end;
    }
    boundary = GStr(text.substr(start, end - start));
    return true;
  }
  return false;
}

void ParsePostInput(GHttpRequest& request, GScope& input) {
  const GStr content_type = request.GetContentType();
  TraceLine("Parsing POST data of type '%s'", content_type.c_str());
  const std::string_view type = content_type.view();
  // The character after the prefix must be ";" or nothing, so a longer media type that merely
  // begins alike is not read as a form. The size comparison also guards the index.
  if (StartsWithNoCase(type, kUrlEncoded) && (type.size() == kUrlEncoded.size() || type[kUrlEncoded.size()] == ';')) {
    const char* body = request.GetPostData(true);
    if (body) request.ParseQuery(&input, body);
    return;
  }
  if (!StartsWithNoCase(type, kMultipart)) return;
  GStr boundary;
  if (!FindMultipartBoundary(content_type, boundary)) {
    GLog::AppendError("Error: [content-type: multipart/form-data] No 'boundary' argument !");
    return;
  }
  TraceLine("POST-data: multipart/form-data: boundary = '%.128s'", boundary.c_str());
  const char* body = request.GetPostData(false);
  // Without a body the length is forced to 0, so the parser is not given a length that goes with a
  // null pointer.
  GMultipart multipart(body, body ? static_cast<int>(request.GetPostDataLength()) : 0);
  multipart.SetBoundary(boundary.c_str());
  // The parse itself runs as an argument of this trace call, and it is what fills the scope;
  // dropping the line would drop the input.
  TraceLine("Successfully parsed %d parts", multipart.Parse(&input));
}
