// Bodies that are no template text: read character by character up to the
// end tag, which is matched in any case.
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_parser.h"
#include "engine/pages/tags/framework/ztag.h"

void ZTag::ReadUpTo(PartParser& parser, std::string_view end_tag, std::string* body) {
  size_t matched = 0;
  while (matched < end_tag.size()) {
    const int c = parser.ReadChar(PartParser::kTextMode);
    if (c < 0) RaiseEndOfFile();
    if (body) *body += static_cast<char>(c);
    if (matched > 0 && static_cast<char>(cp1252::ToLower(static_cast<unsigned char>(c))) == end_tag[matched]) {
      ++matched;
    } else {
      // A "<" starts the match again; anything else drops it.
      matched = c == '<' ? 1 : 0;
    }
  }
}

void ZTag::ReadRawBody(PartParser& parser, std::string_view end_tag) {
  std::string body;
  ReadUpTo(parser, end_tag, &body);
  // The end tag as it was read (in its own case) is the last characters.
  const std::string as_read = body.substr(body.size() - end_tag.size());
  body.resize(body.find(as_read));
  SetText(GStr(body));
}

void ZTag::SkipRawBody(PartParser& parser, std::string_view end_tag) { ReadUpTo(parser, end_tag, nullptr); }

void ZTag::RaiseEndOfFile() const {
  refptr<GErrMsg> error = new GErrMsg('H', 6);
  error->SetAttr("file", GetTree().GetPhysicalFile().c_str());
  error->SetAttrNumber("line", GetTree().GetCurrentLine());
  if (GetParent()) error->SetAttr("parent", GetParent()->GetTagName().c_str());
  error->SetAttr("type", GetTagName().c_str());
  error->AddDebugInfo(GStr::Format("The tag '%s' left open begins on line %d.", GetTagName().c_str(),
                                   GetBeginLine()));
  throw new GHttpExc(error.get());
}
