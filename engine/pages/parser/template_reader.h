// TemplateReader: the characters of a template file, line by line, as the
// template parser reads them.
//
// Rules:
// - A line is read in chunks of up to 511 bytes; carriage returns become
//   blanks (so CR LF and LF copies of a template read alike), NUL bytes are
//   dropped.
// - A line that starts (after blanks and tabs) with a z-tag ("<z", "<Z",
//   "<@", or "</" and one of these) is read on, line by line, until the ">"
//   that closes the tag (FindClosing: quotes, backslashes and "//" comments
//   honoured), so a tag spanning lines arrives whole. When nothing but
//   blanks, tabs and the line feed follows that ">", the line is the tag
//   alone: its indentation and line end are dropped, and the line count
//   still moves on to the next line once the ">" has been read.
// - With "strip whitespace", a line read in text mode loses its leading and
//   trailing blanks and tabs (its line feed stays).
// - The tree's current line is the line of the next character: 1 at the
//   start, one more after each line feed.
// - A read error writes "Error reading <file>: <text>" to the error log and
//   ends the file early; the characters read before it still come.
//
// The file belongs to the caller, who closes it; the reader only reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/pages/parts/gpage_tree.h"

class TemplateReader {
 public:
  // Lines are read in chunks of this size (terminator included).
  static constexpr int kChunk = 512;

  TemplateReader(GPageTree& tree, FILE* file, bool strip_whitespace);
  TemplateReader(const TemplateReader&) = delete;
  TemplateReader& operator=(const TemplateReader&) = delete;

  // The next character (0-255), or -1 at the end; `mode` is
  // PartParser::kTextMode or kTagMode.
  int ReadChar(int mode);
  // False once the end of the file (or a read error) was met.
  bool IsOpen() const { return open_; }
  // The file offset of the next character.
  int64_t GetPosition() const { return buffer_offset_ + static_cast<int64_t>(read_position_); }

 private:
  // Reads the next line (or lines, for a tag) into the buffer; false when
  // the file has nothing more.
  bool Refill(int mode);
  // Appends one line of the file; false when nothing was read.
  bool AppendLine();
  // Joins the lines of a z-tag that starts the buffer, and cuts a tag
  // that stands alone on its line.
  void TakeTagLine();
  void StripWhitespace();

  GPageTree& tree_;
  FILE* file_;
  const bool strip_whitespace_;
  bool open_ = true;
  std::string buffer_;
  size_t read_position_ = 0;
  int64_t buffer_offset_ = 0;  // the file offset of the buffer's first byte
  int32_t pending_lines_ = 0;  // line feeds cut from the buffer
  int64_t pending_offset_ = 0;  // they count once the reader is past here
};
