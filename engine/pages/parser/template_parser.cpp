/*
 * Parses a page file, character by character, into a tree of parts. ParseBody gathers plain text
 * until a '<', lets CollectCandidate read what follows and then treats it as text, as the end of
 * the current part or as a new tag. AddTag creates the new part and calls its Parse with this same
 * parser, so nested bodies continue at the reader's current position. Faults in the markup are
 * thrown as GHttpExc pointers carrying the file and line.
 */
#include "engine/pages/parser/template_parser.h"

#include <memory>

#include "engine/core/global/gglobal.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/pages/parts/tag_factory.h"

namespace {

bool StartsTag(char c) { return c == 'z' || c == 'Z' || c == '@'; }

// "<z", "<Z", "<@", or "</" and one of these.
bool IsZTag(const std::string& candidate) {
  // Two characters settle an opening tag, but "</" needs a third, which is why CollectCandidate
  // makes its test at a size of 3.
  if (candidate.size() < 2 || candidate[0] != '<') return false;
  if (StartsTag(candidate[1])) return true;
  return candidate[1] == '/' && candidate.size() >= 3 && StartsTag(candidate[2]);
}

// The text from `start` up to the first of `stops`.
std::string NameAt(const std::string& text, size_t start, const char* stops) {
  const size_t end = text.find_first_of(stops, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

GStr Lower(const std::string& text) { return cp1252::Lower(text); }

[[noreturn]] void Raise(const refptr<GErrMsg>& error) { throw new GHttpExc(error.get()); }

}  // namespace

TemplateOptions ApplicationTemplateOptions() {
  TemplateOptions options;
  if (GGlobal* global = GGlobal::Current()) options.strip_whitespace = global->GetSettings().strip_whitespace;
  return options;
}

void LoadPageTree(GPageTree& tree, FILE* file, const TemplateOptions& options) {
  const TraceScope trace("GPageTree::Load");
  // Only an empty tree may be loaded, since ParseFile sets a new root.
  if (tree.GetRoot()) ThrowAssertion("_root==NULL", "pmodel", __LINE__);
  TemplateParser(tree, file, options).ParseFile();
  // The reader's current line equals the length of the file only once parsing has finished.
  tree.SetLineCount(tree.GetCurrentLine());
  tree.GetRoot()->TakeSanityBackup();
}

TemplateParser::TemplateParser(GPageTree& tree, FILE* file, const TemplateOptions& options)
    : tree_(tree), reader_(tree, file, options.strip_whitespace) {}

void TemplateParser::ParseFile() {
  tree_.SetRoot(std::make_unique<GPagePart>(tree_));
  tree_.GetRoot()->Parse(*this);
}

void TemplateParser::ParseBody(GPagePart& part) {
  // The part without a parent is the root. It takes no text itself but gets plain children for as
  // long as the reader is open.
  if (!part.GetParent()) {
    while (reader_.IsOpen()) part.AppendChild(std::make_unique<GPagePart>(&part)).Parse(*this);
    return;
  }
  // The begin line stays the line of the part's "<" (a new plain part: the
  // line it starts on), so that errors inside the body name where the tag
  // begins.
  part.SetTextLine(tree_.GetCurrentLine());
  std::string text;
  for (;;) {
    const int c = reader_.ReadChar(kTextMode);
    if (c < 0) {
      // The end of the file is a proper end only for a part directly below the root; any deeper
      // part is a tag whose closing tag never came.
      if (!part.GetParent()->GetParent()) break;
      refptr<GErrMsg> error = new GErrMsg('H', 6);
      error->SetAttr("file", tree_.GetPhysicalFile().c_str());
      error->SetAttrNumber("line", tree_.GetCurrentLine());
      error->SetAttr("parent", part.GetParent()->GetTagName().c_str());
      error->SetAttr("type", part.GetTagName().c_str());
      // The end of the file is where the fault shows, not where it is.
      error->AddDebugInfo(GStr::Format("The tag '%s' left open begins on line %d.", part.GetTagName().c_str(),
                                       part.GetBeginLine()));
      Raise(error);
    }
    if (c != '<') {
      text += static_cast<char>(c);
      continue;
    }
    // Line and offset are taken before the candidate is read, because a tag may span several lines
    // and both must point to its start.
    const int32_t line = tree_.GetCurrentLine();
    const int64_t offset = reader_.GetPosition();
    std::string candidate = CollectCandidate();
    if (!IsZTag(candidate)) {
      // For "<table>" the candidate stops at "<ta", which is no tag; it joins the text, and the
      // loop reads "ble>" as ordinary characters.
      text += candidate;
    } else if (candidate[1] == '/') {
      if (ClosesPart(part, candidate)) break;
    } else {
      AddTag(part, std::move(candidate), line, offset, text);
    }
  }
  // Text in front of a child tag has already gone into plain children, so only what follows the
  // last one is left for the part itself.
  part.SetText(GStr(text));
}

std::string TemplateParser::CollectCandidate() {
  std::string candidate = "<";
  bool quoted = false;
  bool escaped = false;
  bool comment = false;
  for (;;) {
    const int c = reader_.ReadChar(kTagMode);
    if (c < 0) break;
    // A comment runs from "//" outside quotes to the line end or '>'. That last character is not
    // skipped but handled below, so a newline stays in the candidate as white space and a '>'
    // still closes the tag.
    if (comment) {
      if (c != '\n' && c != '>') continue;
      comment = false;
    } else if (escaped) {
      escaped = false;
      // Added without further tests, so an escaped quote does not change the quoted state and an
      // escaped '>' does not end the tag. The backslash was added too; ParseAttributes removes it
      // later.
      candidate += static_cast<char>(c);
      if (candidate.size() == 3 && !IsZTag(candidate)) break;
      continue;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '/' && !quoted && candidate.back() == '/') {
      // The first '/' is already in the candidate and must go before the test. For "<//" this
      // leaves "<", which is no tag, so both slashes are put back and the whole is returned as
      // text.
      candidate.pop_back();
      if (IsZTag(candidate)) {
        comment = true;
        continue;
      }
      candidate += "//";
      break;
    }
    candidate += static_cast<char>(c);
    if (candidate.size() == 3 && !IsZTag(candidate)) break;
    if (c == '>' && !quoted) break;
  }
  return candidate;
}

bool TemplateParser::ClosesPart(const GPagePart& part, const std::string& candidate) {
  const GStr name = Lower(NameAt(candidate, 2, " >\t\r\n"));
  // The result is true or an exception, never false: a closing tag with another name ends the
  // parse. "</ZTable >" is compared as "ztable".
  if (name == part.GetTagName()) return true;
  const GPagePart& parent = *part.GetParent();
  refptr<GErrMsg> error = new GErrMsg('H', 4);
  error->SetAttr("tag", candidate.c_str());
  error->SetAttr("tagname", name.c_str());
  error->SetAttr("file", tree_.GetPhysicalFile().c_str());
  error->SetAttrNumber("line", tree_.GetCurrentLine());
  error->SetAttr("type", part.GetTagName().c_str());
  error->SetAttr("parent_type", parent.GetTagName().c_str());
  error->SetAttrNumber("begin", part.GetBeginLine());
  error->SetAttrNumber("parent_begin", parent.GetBeginLine());
  Raise(error);
}

void TemplateParser::AddTag(GPagePart& part, std::string candidate, int32_t line, int64_t offset,
                            std::string& text) {
  // The text gathered so far becomes a plain child first, which keeps text and tags in file order;
  // clearing it lets ParseBody start afresh after the tag.
  if (!text.empty()) {
    GPagePart& plain = part.AppendChild(std::make_unique<GPagePart>(&part));
    plain.SetBeginLine(part.GetTextLine());
    plain.SetTextLine(part.GetTextLine());
    plain.SetText(GStr(text));
    text.clear();
  }
  if (candidate.back() == '>') candidate.pop_back();
  bool has_body = true;
  // Looked at after the '>' is gone: "<ztag a=1/>" is cut to "<ztag a=1" and has no body to parse.
  if (candidate.back() == '/') {
    candidate.pop_back();
    has_body = false;
  }
  const std::string name = NameAt(candidate, 1, " \t\r\n");
  std::unique_ptr<GPagePart> tag = CreateTag(Lower(name), &part, tree_);
  if (!tag) {
    refptr<GErrMsg> error = new GErrMsg('H', 5);
    error->SetAttr("tagname", candidate.substr(1).c_str());
    error->SetAttr("file", tree_.GetPhysicalFile().c_str());
    error->SetAttrNumber("line", line);
    Raise(error);
  }
  tag->SetBeginLine(line);
  tag->SetTextLine(tree_.GetCurrentLine());
  const size_t attributes = 1 + name.size();
  // The offset was taken just after '<', so adding the name's length leads to the same character
  // as index 1 + name.size() in the candidate.
  ParseAttributes(*tag, candidate.substr(attributes), offset + static_cast<int64_t>(name.size()));
  tag->Check();
  if (has_body) tag->Parse(*this);
  // Attached only after attributes, check and body went through; if one of them raises, the
  // unique_ptr frees the unfinished tag.
  part.AppendChild(std::move(tag));
  // Text after this tag starts on the current line, and the next plain child takes its begin line
  // from here.
  part.SetTextLine(tree_.GetCurrentLine());
}
