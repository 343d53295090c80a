// PartParser: what a page part reads its body with while a template file is
// parsed. The template parser (engine/pages/parser) implements it; a part's
// Parse hands itself to ParseBody, and tags whose body is no template text
// (raw bodies) read their characters themselves.
#pragma once

class GPagePart;

class PartParser {
 public:
  // ReadChar's modes: plain text, and the characters of a tag being
  // collected (white space is kept as it stands).
  static constexpr int kTextMode = 0;
  static constexpr int kTagMode = 1;

  // The next character of the file (0-255); -1 at its end.
  virtual int ReadChar(int mode) = 0;
  // Parses the body of `part` as template text up to its end tag (the root:
  // the whole file) into its text and children. Raises the parse errors
  // (GHttpExc*).
  virtual void ParseBody(GPagePart& part) = 0;

 protected:
  ~PartParser() = default;
};
