// The engine's XML parser: element content, tags, comments, processing
// instructions, document type declarations and CDATA sections.
//
// It reads one byte at a time. Carriage returns never reach a text; white
// space is dropped only while an element's text is still empty. The four
// special forms are recognised only when a tag's text reaches exactly
// "<!--", "<?", "<!DOCTYPE" or "<![CDATA[". A document type declaration is
// skipped whole, its internal subset included: no entity it declares is
// ever read, so no reference yields more than one byte and nothing is
// fetched.
#include <string>
#include <string_view>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/objects/xml/xml_errors.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_parse_source.h"
#include "engine/objects/xml/xml_tree.h"

namespace {

constexpr std::string_view kComment = "<!--";
constexpr std::string_view kInstruction = "<?";
constexpr std::string_view kDoctype = "<!DOCTYPE";
constexpr std::string_view kCData = "<![CDATA[";
constexpr std::string_view kCDataEnd = "]]>";

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The text from `from` up to the first character of `stops`.
std::string_view Span(std::string_view text, size_t from, std::string_view stops) {
  if (from >= text.size()) return {};
  const size_t end = text.find_first_of(stops, from);
  return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

GStr ToGStr(std::string_view text) { return GStr(text.data(), static_cast<int>(text.size())); }

// Reads into `buffer` until it ends with `terminator`, one that lies wholly
// after the buffer's first `kept` bytes; false at the end of the input.
bool ReadUntil(XMLParseSource& source, std::string& buffer, std::string_view terminator, bool drop_cr,
               size_t kept = 0) {
  const size_t shortest = kept + terminator.size();
  for (;;) {
    const int c = source.Get();
    if (c == XMLParseSource::kEnd) return false;
    if (drop_cr && c == '\r') continue;
    buffer += static_cast<char>(c);
    if (buffer.size() >= shortest && std::string_view(buffer).ends_with(terminator)) return true;
  }
}

// Skips a declaration after "<!DOCTYPE" up to its '>'; an internal subset
// ('[' ... ']') ends at a ']' followed, after white space, by the '>'.
bool SkipDoctype(XMLParseSource& source) {
  bool in_subset = false;
  bool after_bracket = false;
  for (;;) {
    const int c = source.Get();
    if (c == XMLParseSource::kEnd) return false;
    if (!in_subset) {
      if (c == '>') return true;
      in_subset = c == '[';
    } else if (after_bracket && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      continue;
    } else if (after_bracket && c == '>') {
      return true;
    } else {
      after_bracket = c == ']';
    }
  }
}

}  // namespace

void XMLNode::LoadFile(FILE* file) {
  TraceScope trace("XMLNode::LoadFile");
  XMLParseSource source(file, *tree_);
  Load(source, Level());
}

void XMLNode::LoadText(const char* text) {
  TraceScope trace("XMLNode::LoadText");
  XMLParseSource source(text, *tree_);
  Load(source, Level());
}

void XMLNode::Load(XMLParseSource& source, int level) {
  ParseContent(source, level);
  RenewSanity();
}

void XMLNode::ParseContent(XMLParseSource& source, int level) {
  line_ = tree_->GetLineCount();
  std::string body(body_.view());
  std::string tag;
  try {
    for (;;) {
      const int c = source.Get();
      if (c == XMLParseSource::kEnd) {
        if (parent_) RaiseEndOfInput(tag_);
        break;
      }
      if (c == '\r') continue;
      if (body.empty() && (c == ' ' || c == '\t' || c == '\n')) continue;
      if (c == '&') {
        ReadReference(source, body);
      } else if (c == '<') {
        const int32_t tag_line = tree_->GetLineCount();
        ReadTag(source, tag);
        if (HandleTag(source, tag, tag_line, body, level)) break;
      } else {
        body += static_cast<char>(c);
      }
    }
  } catch (...) {
    // What was read stays with the node, its records consistent with it.
    body_ = ToGStr(body);
    RenewSanity();
    throw;
  }
  body_ = ToGStr(body);
}

void XMLNode::ReadReference(XMLParseSource& source, std::string& body) {
  std::string reference = "&";
  for (;;) {
    const int c = source.Get();
    if (c == XMLParseSource::kEnd) {
      XmlError('H', 19)
          .Text("file", tree_->GetFileName())
          .Number("line", line_)
          .Text("tagname", tag_)
          .Text("ent", ToGStr(std::string_view(reference).substr(1)))
          .RaiseHttp();
    }
    reference += static_cast<char>(c);
    if (c == ';') break;
  }
  GStr decoded = ToGStr(reference);
  DecodeEntities(decoded);
  body.append(decoded.view());
}

void XMLNode::ReadTag(XMLParseSource& source, std::string& tag) const {
  tag.assign(1, '<');
  bool double_quoted = false;
  bool single_quoted = false;
  for (;;) {
    int c = source.Get();
    if (c == XMLParseSource::kEnd) return;
    if (c == '\r') c = ' ';
    if (c == '"' && !single_quoted) double_quoted = !double_quoted;
    else if (c == '\'' && !double_quoted) single_quoted = !single_quoted;
    tag += static_cast<char>(c);
    const bool quoted = double_quoted || single_quoted;
    if (c == '<' || (c == '&' && !quoted)) {
      XmlError('H', 22)
          .Text("char", GStr(static_cast<char>(c), 1))
          .Text("file", tree_->GetFileName())
          .Number("line", tree_->GetLineCount())
          .Text("tagname", ToGStr(Span(tag, 1, " \t\n\r")))
          .RaiseHttp();
    }
    if (tag == kComment) {
      // Its "-->" comes after the "<!--", as in XML: "<!-->" and "<!--->"
      // leave it open. The end of the input ends it too.
      ReadUntil(source, tag, "-->", false, tag.size());
      return;
    }
    if (tag == kInstruction) {
      if (!ReadUntil(source, tag, "?>", false)) RaiseEndOfInput(ToGStr(Span(tag, 1, " \t\n\r")));
      return;
    }
    if (tag == kDoctype) {
      if (!SkipDoctype(source)) RaiseEndOfInput("!DOCTYPE");
      return;
    }
    if (tag == kCData) {
      if (!ReadUntil(source, tag, kCDataEnd, true)) RaiseEndOfInput("![CDATA[");
      return;
    }
    if (c == '>' && !quoted) return;
  }
}

bool XMLNode::HandleTag(XMLParseSource& source, const std::string& tag, int32_t tag_line, std::string& body,
                        int level) {
  const std::string_view text(tag);
  if (text.starts_with(kComment) || text.starts_with(kInstruction) || text.starts_with(kDoctype)) return false;
  if (text.starts_with(kCData)) {
    body.append(text.substr(kCData.size(), text.size() - kCData.size() - kCDataEnd.size()));
    return false;
  }
  if (text.starts_with("</")) {
    const GStr name = cp1252::Lower(Span(text, 2, " >\t\n"));
    if (name != tag_) {
      XmlError error('H', 4);
      error.Text("tag", ToGStr(text))
          .Text("tagname", name)
          .Text("file", tree_->GetFileName())
          .Number("line", tree_->GetLineCount())
          .Text("type", tag_)
          .Number("begin", line_);
      if (parent_) error.Text("parent_type", parent_->tag_).Number("parent_begin", parent_->line_);
      error.RaiseHttp();
    }
    return true;
  }
  LoadChild(source, tag, tag_line, level);
  return false;
}

void XMLNode::LoadChild(XMLParseSource& source, const std::string& tag, int32_t tag_line, int level) {
  std::string_view text(tag);
  bool empty = false;
  if (text.size() > 1 && text.back() == '>') {
    text.remove_suffix(1);
    if (text.size() > 1 && text.back() == '/') {
      text.remove_suffix(1);
      empty = true;
    }
  }
  if (level >= kMaxDepth) RaiseTooDeep(*this, tag_line, kMaxDepth);
  const std::string_view name = Span(text, 1, " \t\n");
  XMLNode* child = AppendChild(std::make_unique<XMLNode>(this, cp1252::Lower(name)));
  child->ParseAttrs(ToGStr(text.substr(1 + name.size())));
  if (!empty) child->ParseContent(source, level + 1);
  child->line_ = tag_line;
  child->RenewSanity();
}

void XMLNode::RaiseEndOfInput(const GStr& type) const {
  XmlError error('H', 6);
  error.Text("file", tree_->GetFileName()).Number("line", tree_->GetLineCount());
  if (parent_) error.Text("parent", parent_->tag_);
  error.Text("type", type).RaiseHttp();
}

void XMLNode::ParseAttrs(const GStr& text) {
  TraceScope trace("XMLNode::ParseAttrs",
                   [&] { return GStr::Format("%.50s%s", text.c_str(), text.GetLength() > 50 ? "..." : ""); });
  const std::string_view rest = text.view();
  size_t i = 0;
  for (;;) {
    while (i < rest.size() && IsTagBlank(rest[i])) ++i;
    if (i >= rest.size()) return;
    const size_t start = i;
    while (i < rest.size() && !IsTagBlank(rest[i]) && rest[i] != '=') ++i;
    const GStr name = ToGStr(rest.substr(start, i - start));
    GStr value;
    if (i < rest.size() && rest[i] == '=') {
      const char quote = i + 1 < rest.size() ? rest[i + 1] : '\0';
      if (quote != '"' && quote != '\'') RaiseAttributeError(23, name);
      const size_t close = rest.find(quote, i + 2);
      if (close == std::string_view::npos) RaiseAttributeError(7, name);
      value = ToGStr(rest.substr(i + 2, close - i - 2));
      i = close + 1;
      DecodeEntities(value);
    }
    if (!value.IsEmpty() && name.CompareNoCase("uid") == 0) tree_->CountTranslatableNode();
    SetAttribute(name, value);
  }
}

void XMLNode::RaiseAttributeError(int number, const GStr& name) const {
  XmlError('H', number)
      .Text("file", tree_->GetFileName())
      .Number("line", line_)
      .Text("tagname", tag_)
      .Text("arg", name)
      .RaiseHttp();
}
