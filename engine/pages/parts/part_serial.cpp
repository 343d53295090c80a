// The serial form of page trees in packaged application data files.
#include <climits>

#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/parts/part_reader.h"
#include "engine/pages/parts/tag_factory.h"
#include "engine/values/serial/invalid_data.h"

namespace {

constexpr char kContext[] = "GPagePart::Read";
// From this format version on, "zcache" names the output cache; before it,
// the class of that name was the page tag.
constexpr int32_t kOutputCacheVersion = 27;

// Fixes the decimal form whatever formatting the stream has set; the text and flags beside it go
// out raw through write and put.
void WriteNumber(std::ostream& out, int64_t number) {
  const GStr text = GStr::Format("%lld", static_cast<long long>(number));
  out.write(text.c_str(), text.GetLength());
}

// Reads one marker and raises invalid data unless it is the wanted one, so a shifted read stops at
// the next fixed character.
void Expect(SerialReader& in, char wanted) {
  const int got = in.ReadMarker(kContext);
  if (got != wanted) RaiseInvalidData(GStr::Format("GPagePart::Read: Expected '%c' got '%c'", wanted, got));
}

int32_t ReadNumber(SerialReader& in, const char* what) {
  return static_cast<int32_t>(in.ReadInteger(kContext, what, INT32_MIN, INT32_MAX));
}

}  // namespace

// The class name goes first because ReadPart must create the right object before that object's
// Read can fill itself.
void GPagePart::WritePart(std::ostream& out, const GPagePart& part) {
  out << part.GetClassName() << ':';
  part.Write(out);
}

void GPagePart::Write(std::ostream& out) const {
  WriteNumber(out, begin_line_);
  out.put('/');
  WriteNumber(out, text_line_);
  out.put(':');
  out.write(text_.c_str(), text_.GetLength());
  out.put('\0');
  out.put(has_references_ ? 'T' : 'F');
  WriteNumber(out, static_cast<int64_t>(children_.size()));
  out.put('<');
  for (const std::unique_ptr<GPagePart>& child : children_) WritePart(out, *child);
  out.put('>');
}

// A child takes its tree from `parent`, and `tree` is then ignored; a root has no parent, so its
// `tree` must not be null.
std::unique_ptr<GPagePart> GPagePart::ReadPart(PartReader& in, GPagePart* parent, GPageTree* tree) {
  GStr name = in.Serial().ReadText(':', "GPagePart::ReadPart");
  name.Trim();
  // Renamed before the factory is asked: "ZCache" from a version 26 file becomes "zpage", from
  // version 27 it stays.
  if (!in.HasVersion(kOutputCacheVersion) && name.CompareNoCase("zcache") == 0) name = "zpage";
  GPageTree& owner = parent ? *parent->tree_ : *tree;
  std::unique_ptr<GPagePart> part = CreateTag(name, parent, owner);
  // A name the factory doesn't know becomes a plain part, so its text and children still load.
  if (!part) part = parent ? std::make_unique<GPagePart>(parent) : std::make_unique<GPagePart>(owner);
  part->Read(in);
  return part;
}

void GPagePart::Read(PartReader& in) {
  SerialReader& serial = in.Serial();
  begin_line_ = ReadNumber(serial, "begin line");
  Expect(serial, '/');
  text_line_ = ReadNumber(serial, "text line");
  Expect(serial, ':');
  text_ = serial.ReadText('\0', kContext);
  has_references_ = serial.ReadMarker(kContext) == 'T';
  const int32_t count = ReadNumber(serial, "subpart-count");
  // ReadNumber lets the whole 32-bit range through, so a negative count is refused here; the loop
  // would take it for zero.
  if (count < 0) RaiseInvalidData(GStr::Format("GPagePart::Read: Negative subpart-count: %d", count));
  Expect(serial, '<');
  // Each child reads its whole subtree, up to its own '>', before the next one starts.
  for (int32_t i = 0; i < count; ++i) children_.push_back(ReadPart(in, this, nullptr));
  Expect(serial, '>');
}
