// The serial form of a node and its subtree inside packaged application
// data files:
//
//   tag NUL, line, 'B', attributes (GVarNodeList form), 'A', body NUL,
//   'T' or 'F' (expanded), child count, '<', each child, '>'
//
// Integers are decimal digits (a '-' when negative) and nothing else; the
// reader skips white space before integers and markers, never inside texts.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/objects/xml/xml_node.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace {

constexpr char kContext[] = "XMLNode::Read";

void WriteText(std::ostream& out, const GStr& text) { out.write(text.c_str(), text.GetLength() + 1); }

void WriteNumber(std::ostream& out, int64_t number) {
  const std::string digits = std::to_string(number);
  out.write(digits.data(), static_cast<std::streamsize>(digits.size()));
}

void ExpectMarker(SerialReader& reader, char expected) {
  const int marker = reader.ReadMarker(kContext);
  if (marker != expected) {
    // ShowDataChar quotes a printable character: "got 'x'".
    RaiseInvalidData(GStr::Format("XMLNode::Read: Expected '%c' got %s", expected, ShowDataChar(marker).c_str()));
  }
}

}  // namespace

void XMLNode::Write(std::ostream& out) const {
  WriteText(out, tag_);
  WriteNumber(out, line_);
  out.put('B');
  out << attributes_;
  out.put('A');
  WriteText(out, body_);
  out.put(expanded_ ? 'T' : 'F');
  WriteNumber(out, static_cast<int64_t>(children_.size()));
  out.put('<');
  for (const std::unique_ptr<XMLNode>& child : children_) child->Write(out);
  out.put('>');
}

void XMLNode::Read(std::istream& in, int level) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  SerialReader reader(in);
  tag_ = reader.ReadText('\0', kContext);
  line_ = static_cast<int32_t>(reader.ReadInteger(kContext, "line", kMin, kMax));
  ExpectMarker(reader, 'B');
  attributes_.Clear();
  in >> attributes_;
  ExpectMarker(reader, 'A');
  body_ = reader.ReadText('\0', kContext);
  expanded_ = reader.ReadMarker(kContext) == 'T';
  access_ = kNoAccess;
  path_.Empty();
  const int64_t count = reader.ReadInteger(kContext, "subnode-count", kMin, kMax);
  if (count < 0) RaiseInvalidData(GStr::Format("XMLNode::Read: Negative subnode-count: %d", static_cast<int>(count)));
  ExpectMarker(reader, '<');
  if (count > 0 && level >= kMaxDepth) {
    RaiseInvalidData(GStr::Format("XMLNode::Read: nesting deeper than %d", kMaxDepth));
  }
  children_.clear();
  for (int64_t i = 0; i < count; ++i) {
    XMLNode* child = AppendChild(std::make_unique<XMLNode>(this, GStr()));
    child->Read(in, level + 1);
  }
  ExpectMarker(reader, '>');
  RenewSanity();
}
