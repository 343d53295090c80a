#include "engine/core/request_input/query_parse.h"

#include <cstring>
#include <string>

#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"

int ParseQueryInto(GScope* scope, const char* text) {
  TraceScope trace("GHttpRequest::ParseQuery");
  if (scope == nullptr || text == nullptr) return 0;
  std::string copy(text);
  char* rest = copy.data();
  int count = 0;
  while (*rest != '\0') {
    char* piece = rest;
    char* amp = strchr(piece, '&');
    rest = amp != nullptr ? amp + 1 : piece + strlen(piece);
    if (amp != nullptr) *amp = '\0';
    char* value = strchr(piece, '=');
    if (value != nullptr) *value++ = '\0';
    UrlDecode(piece);
    if (value != nullptr) UrlDecode(value);
    ZenItem item(value != nullptr ? value : "");
    scope->SetVariable(piece, &item, true);
    ++count;
  }
  return count;
}
