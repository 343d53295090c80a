/*
 * Converts an error report written for a web page into plain text in two passes. Stack dumps are
 * cut first, then tags are removed and entities decoded in a single walk, and trailing white space
 * is trimmed last. Decoded characters are not examined again, so "&amp;lt;" becomes "&lt;" and not
 * "<".
 */
#include "engine/foundation/errors/console_text.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kStackStart = "Internal stack dump follows:\n";
constexpr std::string_view kStackEnd = "-----------(end)------------\n";

std::string WithoutStackDumps(std::string_view text) {
  std::string kept;
  for (;;) {
    const size_t start = text.find(kStackStart);
    if (start == std::string_view::npos) break;
    kept.append(text.substr(0, start));
    const size_t end = text.find(kStackEnd, start);
    // A dump without its end marker takes the rest of the text with it. The search otherwise
    // resumes after the marker, so several dumps in one report are all removed.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + kStackEnd.size());
  }
  kept.append(text);
  return kept;
}

// A '<' counts as a tag when a letter, '/' or '!' follows and a '>' comes later, so "a < 5" keeps
// its sign. The later '>' also guarantees that the caller's find succeeds.
bool StartsTag(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return false;
  const unsigned char next = static_cast<unsigned char>(text[at + 1]);
  return (std::isalpha(next) || next == '/' || next == '!') && text.find('>', at) != std::string_view::npos;
}

bool BreaksLine(std::string_view tag) {
  for (std::string_view name : {"<br", "<p", "</p", "<pre", "</pre"}) {
    // The character after the name must end it, so "<param>" does not match "<p". The size test
    // comes first to keep that index in range.
    if (tag.size() > name.size() && strncasecmp(tag.data(), name.data(), name.size()) == 0 &&
        (tag[name.size()] == '>' || tag[name.size()] == ' ' || tag[name.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// The character an entity at `at` stands for, and its length; 0 for none.
size_t Entity(std::string_view text, size_t at, char& character) {
  static const struct {
    std::string_view name;
    char character;
  } kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
  for (const auto& named : kNamed) {
    if (text.substr(at, named.name.size()) == named.name) {
      character = named.character;
      return named.name.size();
    }
  }
  if (text.substr(at, 2) != "&#") return 0;
  // Reads at most four digits. For "&#39;" the end stops at offset 4, the code is 39 and the
  // returned length is 5; "&#300;" is over 255 and stays as written.
  size_t end = at + 2;
  while (end < text.size() && end < at + 6 && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == at + 2 || end >= text.size() || text[end] != ';') return 0;
  const int code = std::atoi(std::string(text.substr(at + 2, end - at - 2)).c_str());
  if (code <= 0 || code > 255) return 0;
  character = static_cast<char>(code);
  return end + 1 - at;
}

std::string WithoutMarkup(std::string_view text) {
  std::string plain;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '<' && StartsTag(text, at)) {
      const size_t close = text.find('>', at);
      const bool line_follows = close + 1 < text.size() && text[close + 1] == '\n';
      // Adds a break only between lines: "a<br>b" gives two lines, "a<br>" before a line feed
      // gains no second one, and neither leading tags nor a run of them produce blank lines.
      if (BreaksLine(text.substr(at, close + 1 - at)) && !line_follows && !plain.empty() && plain.back() != '\n') {
        plain += '\n';
      }
      at = close + 1;
      continue;
    }
    char character = '\0';
    if (const size_t length = text[at] == '&' ? Entity(text, at, character) : 0) {
      plain += character;
      at += length;
      continue;
    }
    plain += text[at++];
  }
  return plain;
}

}  // namespace

GStr ConsoleText(const GStr& report) {
  // Dumps go first so that a '<' or '&' inside one is not read as markup and the markers are
  // matched in the raw text.
  std::string text = WithoutMarkup(WithoutStackDumps(report.view()));
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return GStr(text.c_str(), static_cast<int>(text.size()));
}
