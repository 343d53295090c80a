// XMLParseSource: the input of the engine's XML parser, an open file or a
// private copy of a text, delivered one byte at a time.
//
// Every line feed read counts a line on the tree's line counter. A text ends
// at its NUL; every other byte (0x80 to 0xFF included) is an ordinary
// character. A file ends at its end; a NUL byte in a file is skipped (the
// engine's texts cannot hold one, and a text keeps what follows it). A file
// that cannot be read raises W017 ("winfunc" "read", the system's error
// text): a failed read never passes for the end of the document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class XMLTree;

class XMLParseSource {
 public:
  static constexpr int kEnd = -1;

  // Reads `file` (not owned) from its current position.
  XMLParseSource(FILE* file, XMLTree& tree) : file_(file), tree_(tree) {}
  // Reads a copy of `text`.
  XMLParseSource(const char* text, XMLTree& tree);
  XMLParseSource(const XMLParseSource&) = delete;
  XMLParseSource& operator=(const XMLParseSource&) = delete;

  // The next byte (0..255), or kEnd.
  int Get() {
    const int c = file_ ? GetFromFile() : GetFromText();
    if (c == '\n') CountLine();
    return c;
  }

 private:
  int GetFromText() {
    if (position_ >= text_.size()) return kEnd;
    return static_cast<unsigned char>(text_[position_++]);
  }
  int GetFromFile();
  void CountLine();

  FILE* file_ = nullptr;
  std::string text_;
  size_t position_ = 0;
  XMLTree& tree_;
};
