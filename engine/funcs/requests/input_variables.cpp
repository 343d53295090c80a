// http_decode_inputvar: every value of one input variable, from the query
// string and then the body of a form POST, or from a given text.
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/request_input/gmultipart.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/funcs/requests/request_handlers.h"

namespace requests {
namespace {

constexpr char kUrlEncoded[] = "application/x-www-form-urlencoded";
constexpr char kMultipart[] = "multipart/form-data";

// Appends the decoded value of every "name=value" piece of `text` whose
// decoded name is `wanted` (any case); a piece without "=" has "".
void AddMatches(std::string_view text, const char* wanted, ZenItem& list) {
  if (text.empty()) return;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    const size_t equals = piece.find('=');
    std::string name(piece.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
    UrlDecode(name.data());
    UrlDecode(value.data());
    if (strcasecmp(name.c_str(), wanted) == 0) {
      ZenItem item(value.c_str());
      list.AddToList(&item, nullptr, true);
    }
    start = end + 1;
  }
}

// The boundary after the word "boundary": the character after it is
// skipped, then blanks, tabs and "=".
const char* BoundaryOf(const char* content_type) {
  const char* word = strcasestr(content_type, "boundary");
  if (!word || word[8] == '\0') return nullptr;
  const char* boundary = word + 9;
  while (*boundary == ' ' || *boundary == '\t' || *boundary == '=') ++boundary;
  return boundary;
}

// The body's values, read whole; W032 while it is read field by field.
void AddBodyMatches(GHttpRequest& request, const char* wanted, ZenItem& list) {
  if (std::strcmp(request.GetMethod().c_str(), "POST") != 0 || request.GetPostDataLength() == 0) return;
  const GStr content_type = request.GetContentType();
  if (content_type == kUrlEncoded) {
    const char* body = request.GetPostData(true);
    AddMatches(std::string_view(body, std::strlen(body)), wanted, list);
  } else if (strncasecmp(content_type.c_str(), kMultipart, sizeof kMultipart - 1) == 0) {
    const char* boundary = BoundaryOf(content_type.c_str());
    if (!boundary) return;
    const char* body = request.GetPostData(false);
    GMultipart parts(body, static_cast<int>(request.GetPostDataLength()));
    parts.SetBoundary(boundary);
    parts.SetTarget(&list, wanted);
    parts.Parse(nullptr);
  }
}

}  // namespace

bool DecodeInputVar(ZenItem& result, const PositionalArguments& arguments) {
  const GStr wanted = arguments[0].GetString();
  result.SetList();
  const refptr<GHttpRequest> request = CurrentRequest();
  if (!request) return true;
  AddMatches(std::string_view(request->GetQuery().c_str(), request->GetQuery().GetLength()), wanted.c_str(), result);
  AddBodyMatches(*request, wanted.c_str(), result);
  return true;
}

bool DecodeInputVarOfData(ZenItem& result, const PositionalArguments& arguments) {
  const char* data = arguments[0].GetString();
  result.SetList();
  AddMatches(std::string_view(data, std::strlen(data)), arguments[1].GetString(), result);
  return true;
}

}  // namespace requests
