// TemplateParser: turns a template file into the parts of a page tree.
//
// The text between z-tags becomes plain parts; each z-tag comes from the tag
// factory (tag_factory.h) under the part whose body holds it, gets its
// attributes (SetAttribute, in the order written) and its check, and parses
// its body up to its end tag, unless it ends in "/>". In a tag: a double
// quote starts and ends a quoted section (a ">" in it ends nothing), a
// backslash makes the next character literal, and outside quotes "//"
// starts a comment up to the line end or the next ">". Every "<" that starts
// no z-tag is text (three characters decide: "<b>", "< " stay text).
//
// Errors, raised as GHttpExc* ("500 Parse Error"), end the parse:
//   H004 an end tag that does not close the innermost open tag
//        (tag, tagname, file, line, type, parent_type, begin, parent_begin);
//   H005 a start tag the factory does not know (tagname, file, line);
//   H006 the end of the file inside a tag's body (file, line, parent, type);
//   H007 a quoted attribute value without its closing quote
//        (file, line, tagname, arg).
// "file" is the tree's physical file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/pages/parser/template_reader.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_parser.h"

struct TemplateOptions {
  // The engine setting "strip whitespace": text lines lose their leading
  // and trailing blanks and tabs.
  bool strip_whitespace = false;
};

// The options the running application's settings give (none without one).
TemplateOptions ApplicationTemplateOptions();

// Parses `file` into `tree` (which must have no root: W001 "_root==NULL"),
// records its line count and backs the root up for the self-check. The
// parse errors raise.
void LoadPageTree(GPageTree& tree, FILE* file, const TemplateOptions& options);

class TemplateParser : public PartParser {
 public:
  // Reads `file` (open for reading in binary mode; the caller closes it)
  // into `tree`, which must have no root yet.
  TemplateParser(GPageTree& tree, FILE* file, const TemplateOptions& options);

  // Makes the tree's root and parses the whole file under it (the root gets
  // one plain child that holds the file).
  void ParseFile();

  // PartParser.
  int ReadChar(int mode) override { return reader_.ReadChar(mode); }
  void ParseBody(GPagePart& part) override;

  // Applies the attributes written after a tag's name: `text` stands at
  // file offset `offset`.
  void ParseAttributes(GPagePart& tag, const std::string& text, int64_t offset);

 private:
  // The characters of a tag candidate after its "<", in tag mode.
  std::string CollectCandidate();
  // True when the end tag closes `part`; H004 otherwise.
  bool ClosesPart(const GPagePart& part, const std::string& candidate);
  // Makes, parses and appends the tag of the start-tag `candidate`; `text`
  // (the part's text so far) first goes into a plain child of its own.
  void AddTag(GPagePart& part, std::string candidate, int32_t line, int64_t offset, std::string& text);

  GPageTree& tree_;
  TemplateReader reader_;
};
