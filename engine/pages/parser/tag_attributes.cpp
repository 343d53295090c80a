// The attributes of a start tag: name=value pairs separated by white space;
// a value in double quotes or apostrophes (backslash escapes honoured, the
// quotes removed) or up to the next white space; a name without "=" has the
// empty value. A backslash before a quote or a backslash is dropped.
#include <algorithm>
#include <cstdlib>

#include "engine/foundation/codecs/text_escapes.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/pages/parser/template_parser.h"

namespace {

constexpr char kWhiteSpace[] = " \t\r\n";

}  // namespace

void TemplateParser::ParseAttributes(GPagePart& tag, const std::string& text, int64_t offset) {
  size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(kWhiteSpace, at);
    if (at == std::string::npos) return;
    const size_t token_end = std::min(text.find_first_of(kWhiteSpace, at), text.size());
    const size_t equals = text.find('=', at);
    GStr name;
    GStr value;
    size_t value_position = std::string::npos;
    if (equals < token_end) {
      name = GStr(text.substr(at, equals - at));
      const size_t start = equals + 1;
      const char opener = start < text.size() ? text[start] : '\0';
      if (opener == '"' || opener == '\'') {
        const int close = FindClosing(text.c_str() + start);
        if (close <= 0) {
          refptr<GErrMsg> error = new GErrMsg('H', 7);
          error->SetAttr("file", tree_.GetPhysicalFile().c_str());
          error->SetAttrNumber("line", tag.GetBeginLine());
          error->SetAttr("tagname", tag.GetTagName().c_str());
          error->SetAttr("arg", name.c_str());
          throw new GHttpExc(error.get());
        }
        value_position = start + 1;
        value = GStr(text.substr(value_position, static_cast<size_t>(close) - 1));
        at = start + static_cast<size_t>(close) + 1;
      } else {
        value_position = start;
        value = GStr(text.substr(start, token_end - start));
        at = token_end;
      }
    } else {
      name = GStr(text.substr(at, token_end - at));
      at = token_end;
    }
    UnescapeQuotes(value);
    if (name.CompareNoCase("uid") == 0) {
      if (!value.IsEmpty()) {
        tree_.CountUid(std::atoi(value.c_str()));
      } else if (value_position != std::string::npos) {
        tag.SetUidPosition(static_cast<int32_t>(offset + static_cast<int64_t>(value_position)));
      }
    }
    tag.SetAttribute(name, value);
  }
}
