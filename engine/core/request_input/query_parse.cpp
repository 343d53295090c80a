/*
 * Splits a query text at each "&" and stores the decoded pairs in a scope one after another, in
 * the order they stand.
 */
#include "engine/core/request_input/query_parse.h"

#include <string>

#include "engine/core/request_input/url_value_cut.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"

namespace {

std::string Decoded(std::string_view bytes) {
  bool at_nul = false;
  return UrlDecodedUpToNul(bytes.data(), static_cast<int>(bytes.size()), at_nul);
}

}  // namespace

int ParseQueryInto(GScope* scope, std::string_view text) {
  TraceScope trace("GHttpRequest::ParseQuery");
  if (scope == nullptr) return 0;
  int count = 0;
  while (!text.empty()) {
    const size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    text = amp != std::string_view::npos ? text.substr(amp + 1) : std::string_view();
    const size_t equals = piece.find('=');
    // The split comes before decoding, so an escaped separator stays part of its name or value:
    // "a=b%26c" stores "b&c" under "a". Only the first "=" divides: "a=b=c" stores "b=c".
    const std::string name = Decoded(piece.substr(0, equals));
    const std::string value = equals != std::string_view::npos ? Decoded(piece.substr(equals + 1)) : std::string();
    ZenItem item(value.c_str());
    scope->SetVariable(name.c_str(), &item, true);
    // "a=1&&b&" counts 3: the pair, the empty piece and "b".
    ++count;
  }
  return count;
}

int ParseQueryInto(GScope* scope, const char* text) {
  return text != nullptr ? ParseQueryInto(scope, std::string_view(text)) : 0;
}
