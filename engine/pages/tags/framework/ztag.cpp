// The tag's frame: construction, copy, the base attributes and the errors.
#include "engine/pages/tags/framework/ztag.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/pages/parts/gpage_tree.h"

namespace {

// One slot per schema field, base fields first, so the classes' enum constants index it directly.
// For ZIf the three base fields take 0 to 2 and cond takes 3.
std::vector<GStr> InitialFields(const TagSchema& schema) {
  std::vector<GStr> fields;
  fields.reserve(schema.Count());
  for (size_t i = 0; i < schema.Count(); ++i) fields.emplace_back(schema.Field(i).initial);
  return fields;
}

}  // namespace

// Only the schema's address is kept, so the schema must outlive the tag; the static kSchema
// members do.
ZTag::ZTag(GPagePart* parent, const TagSchema& schema)
    : GPagePart(parent), schema_(&schema), fields_(InitialFields(schema)) {}

ZTag::ZTag(GPageTree& tree, const TagSchema& schema)
    : GPagePart(tree), schema_(&schema), fields_(InitialFields(schema)) {}

// Takes the source's current field values, not the schema's initial ones.
ZTag::ZTag(const ZTag& source, GPagePart* parent, GPageTree& tree)
    : GPagePart(source, parent, tree), schema_(source.schema_), fields_(source.fields_) {}

std::unique_ptr<GPagePart> ZTag::Clone(GPagePart* parent, GPageTree& tree) const {
  return std::unique_ptr<GPagePart>(new ZTag(*this, parent, tree));
}

void ZTag::SetAttribute(const GStr& name, const GStr& value) {
  // Searches the base fields only. A derived class's field that was not matched there ends as
  // unknown, as cond does for zonchange, although its slot exists.
  if (SetFieldByName(name, value, kUid, kBaseFieldCount)) return;
  ThrowTagError(GStr::Format("unknown attribute %s='%s'", name.c_str(), value.c_str()));
}

bool ZTag::IsNamed(const GStr& name, const char* lower) { return cp1252::Lower(name.view()) == lower; }

bool ZTag::SetFieldByName(const GStr& name, const GStr& value, size_t first, size_t end) {
  // Only the attribute's name is lower-cased, so schema names must be lower case; the value is
  // stored as written, and a repeated attribute overwrites the earlier one.
  const GStr lower = cp1252::Lower(name.view());
  for (size_t field = first; field < end; ++field) {
    if (lower == schema_->Field(field).name) {
      fields_[field] = value;
      return true;
    }
  }
  return false;
}

GStr ZTag::GetDefaultQuoting() const {
  if (!fields_[kDefaultQuoting].IsEmpty()) return fields_[kDefaultQuoting];
  // The call climbs from parent to parent until one has a setting, and the root falls back to HTML
  // quoting.
  return GetParent() ? GetParent()->GetDefaultQuoting() : HtmlQuoting();
}

void ZTag::ThrowTagSyntaxError(const GStr& message) { ThrowSyntaxError(message); }

namespace {

// Both kinds of error share this record and differ only in letter, number and exception class.
refptr<GErrMsg> TagErrorRecord(char letter, int number, const ZTag& tag, const GStr& message) {
  refptr<GErrMsg> error = new GErrMsg(letter, number);
  error->SetAttr("tagname", tag.GetTagName().c_str());
  error->SetAttr("file", tag.GetTree().GetModelName().c_str());
  error->SetAttrNumber("line", tag.GetBeginLine());
  error->SetAttr("errmsg", message.c_str());
  return error;
}

}  // namespace

void ZTag::ThrowTagError(const GStr& message) const {
  throw new GHttpExc(TagErrorRecord('H', 8, *this, message).get());
}

void ZTag::ThrowSyntaxError(const GStr& message) const {
  throw new GFatalExc(TagErrorRecord('S', 6, *this, message).get());
}
