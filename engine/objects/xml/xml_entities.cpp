// Character entity references: the five named ones and numeric ones, each
// giving one byte of the engine's code page (Windows-1252).
#include <string>
#include <string_view>

#include "engine/objects/xml/xml_errors.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"

namespace {

struct NamedEntity {
  std::string_view name;
  char character;
};

constexpr NamedEntity kNamedEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'},
};

// The euro sign's code point and its byte in the code page.
constexpr int kEuroSign = 8364;
constexpr char kEuroByte = '\x80';
// Values above this are refused anyway; reading stops growing there.
constexpr int kValueCap = 1 << 20;

bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A numeric reference's name ("#65", "#x41") read as the C library reads
// "#%d" and "#%*c%x" (leading white space, a sign, "0x" before hex digits),
// but only when the whole name is the number. False when it is not.
bool ReadNumericEntity(std::string_view name, int& value) {
  size_t i = 1;
  const bool hex = i < name.size() && (name[i] == 'x' || name[i] == 'X');
  if (hex) ++i;
  while (i < name.size() && IsScanSpace(name[i])) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
  if (hex && i + 2 < name.size() && name[i] == '0' && (name[i + 1] == 'x' || name[i + 1] == 'X') &&
      DigitValue(name[i + 2], true) >= 0) {
    i += 2;
  }
  const size_t digits = i;
  int number = 0;
  for (; i < name.size(); ++i) {
    const int digit = DigitValue(name[i], hex);
    if (digit < 0) return false;
    if (number < kValueCap) number = number * (hex ? 16 : 10) + digit;
  }
  if (i == digits) return false;
  value = negative ? -number : number;
  return true;
}

}  // namespace

void XMLNode::DecodeEntities(GStr& text) const {
  int amp = text.Find('&');
  if (amp < 0) return;
  const std::string_view source = text.view();
  std::string decoded;
  decoded.reserve(source.size());
  size_t done = 0;
  while (amp >= 0) {
    const size_t start = static_cast<size_t>(amp);
    decoded.append(source.substr(done, start - done));
    const size_t semicolon = source.find(';', start + 1);
    if (semicolon == std::string_view::npos || semicolon == start + 1) {
      RaiseEntityError(19, GStr(source.substr(start)));
    }
    const std::string_view name = source.substr(start + 1, semicolon - start - 1);
    char character = '\0';
    if (name[0] != '#') {
      for (const NamedEntity& entity : kNamedEntities) {
        if (entity.name == name) character = entity.character;
      }
      if (character == '\0') RaiseEntityError(21, GStr(name));
    } else {
      int value = 0;
      if (!ReadNumericEntity(name, value) || value <= 0 || (value > 255 && value != kEuroSign)) {
        RaiseEntityError(20, GStr(name));
      }
      character = value == kEuroSign ? kEuroByte : static_cast<char>(value);
    }
    decoded += character;
    done = semicolon + 1;
    amp = text.Find('&', static_cast<int>(done));
  }
  decoded.append(source.substr(done));
  text = GStr(decoded);
}

void XMLNode::RaiseEntityError(int number, const GStr& entity) const {
  XmlError('H', number)
      .Text("file", tree_->GetFileName())
      .Number("line", line_)
      .Text("tagname", tag_)
      .Text("ent", entity)
      .RaiseHttp();
}
