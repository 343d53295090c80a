/*
 * Builds the Markdown reference of the template tags in one string, from the registration tables
 * and schemas alone. The text opens with the rules for reading attributes, then the attributes
 * common to all tags, a linked list of tags and one section for each tag. Attributes are collected
 * by walking a schema's chain of bases, and one table writer serves both the common and the tags'
 * own attributes.
 */
#include "engine/pages/tags/tag_reference.h"

#include "engine/foundation/errors/error_reference.h"
#include "engine/pages/tags/framework/ztag.h"

namespace {

// The bold terms are the names AttributeFormName returns, which fill the Form column of the
// tables. Change both together, or readers cannot look a form up.
constexpr const char* kIntroduction =
    "A tag is an element of a page whose name begins with `z` (in any case), or with `@` for a call of a "
    "procedure. Attribute names are matched without regard to case; an attribute a tag does not know is the "
    "error H008 when the page is parsed. How a tag reads each attribute is its form:\n\n"
    "- **expression**: an expression of the page language, evaluated each time the tag runs: "
    "`cond=\"count > 1\"`, not `cond=\"$count > 1\"` (a value beginning with `$` is the error S006).\n"
    "- **`$` expanded**: a text whose references (`$name`, `${expression}`) are put in each time the tag "
    "runs, without quoting unless the attribute says otherwise.\n"
    "- **true, false or expression**: `true` or `false` as written, anything else an expression giving a "
    "bool.\n"
    "- **`$` expanded, then expression**: a text whose references are put in first, the result then evaluated "
    "as an expression each time it is needed.\n"
    "- **as written**: read once, when the page is parsed; nothing in it is expanded.\n\n"
    "An empty attribute counts as not written. A check of the attributes (missing, contradicting) is the error "
    "H008 when the page is parsed, and an expression that gives a value of the wrong type is S006.\n";

// Null means that nobody has written the text yet and gives a visible placeholder; an empty string
// stays empty.
std::string Cell(const char* text) { return text ? text : "*(not described yet)*"; }

// The leading line break separates the table from the paragraph above, which Markdown needs. Texts
// go in unescaped, so a vertical bar or line break in a description would break its row.
void WriteAttributes(std::span<const TagField* const> fields, std::string& out) {
  out += "\n| Attribute | Form | Default | What it does |\n|---|---|---|---|\n";
  for (const TagField* field : fields) {
    out += std::string("| `") + field->name + "` | " + AttributeFormName(field->form) + " | ";
    // The default may be empty, which leaves the cell blank, but it must not be null, as it is
    // read without a test.
    if (*field->initial) out += std::string("`") + field->initial + "`";
    out += " | " + Cell(field->about) + " |\n";
  }
}

void WriteTag(const TagEntry& tag, std::string& out) {
  out += std::string("\n## ") + tag.name + "\n\n" + Cell(tag.about) + "\n";
  if (tag.errors && *tag.errors) out += "\nErrors: " + DescribeErrorCodes(tag.errors) + ".\n";
  // A tag without a schema still gets its heading, description and errors, just no table.
  if (!tag.schema) return;
  const std::vector<const TagField*> fields = TagAttributes(*tag.schema);
  if (!fields.empty()) WriteAttributes(fields, out);
}

}  // namespace

const char* AttributeFormName(AttributeForm form) {
  switch (form) {
    case AttributeForm::kWritten:
      return "as written";
    case AttributeForm::kExpression:
      return "expression";
    case AttributeForm::kExpanded:
      return "`$` expanded";
    case AttributeForm::kSwitch:
      return "true, false or expression";
    case AttributeForm::kExpandedExpression:
      return "`$` expanded, then expression";
    case AttributeForm::kNotAttribute:
      return "not an attribute";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new form is not handled.
  return "";
}

// Recursion puts base attributes ahead of the schema's own and ends at ZTag, recognised by
// address. For ZScript the base gives nothing and the result is language alone. The pointers lead
// into the schemas' own tables, which must outlive the result.
std::vector<const TagField*> TagAttributes(const TagSchema& schema) {
  std::vector<const TagField*> fields;
  if (&schema == &ZTag::kSchema) return fields;
  // A schema that does not take base attributes cuts off the whole chain above it, not just its
  // direct base.
  if (schema.Base() && schema.TakesBaseAttributes()) fields = TagAttributes(*schema.Base());
  for (const TagField& field : schema.OwnFields()) {
    if (field.form != AttributeForm::kNotAttribute) fields.push_back(&field);
  }
  return fields;
}

std::string TagReference(std::span<const std::span<const TagEntry>> families) {
  std::string out =
      "# Template tags\n\n"
      "<!-- Written by `strovane-cli reference tags` from the tag families' tables and the tags' schemas "
      "(engine/pages/tags/); change those, not this file. -->\n\n";
  out += kIntroduction;
  out += "\nEvery tag takes these attributes:\n";
  std::vector<const TagField*> common;
  // Read straight from the schema, because TagAttributes returns nothing for ZTag.
  for (const TagField& field : ZTag::kSchema.OwnFields()) common.push_back(&field);
  WriteAttributes(common, out);
  out += "\nTags:";
  const char* separator = " ";
  for (const std::span<const TagEntry> family : families) {
    for (const TagEntry& tag : family) {
      // The link target is the bare tag name, so it works as long as the renderer derives the same
      // anchor from the heading WriteTag writes. The separator starts as a space and turns into a
      // comma after the first tag.
      out += std::string(separator) + "[" + tag.name + "](#" + tag.name + ")";
      separator = ", ";
    }
  }
  out += ".\n";
  for (const std::span<const TagEntry> family : families) {
    for (const TagEntry& tag : family) WriteTag(tag, out);
  }
  return out;
}
