// TagSchema: the text fields a tag class holds, as a table.
//
// Every attribute field of a tag is a text holding the attribute as written
// (expressions are evaluated when the page runs). A class's schema lists its
// own fields after those of its base class's schema, in the order of the
// serial form; a field's index is its place in that whole list. Each field
// names the data-file format version from which the serial form holds it
// (0: always) and the value a new tag starts with.
//
// The schema is what the framework needs to copy, write, read and checksum
// any tag without code per class: one table per class, nothing else. Each
// field also says how the tag reads its attribute and what it is for, which
// the tag reference (docs/tags.md, `strovane-cli reference tags`) shows; a
// test refuses a field of a registered tag without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// How a tag reads an attribute's text.
enum class AttributeForm : uint8_t {
  kWritten,     // as written, when the page is parsed
  kExpression,  // an expression, evaluated each time the tag runs
  kExpanded,    // a text whose "$" references are expanded each time the tag runs
  kSwitch,      // "true" or "false" as written, else an expression giving a bool
  kExpandedExpression,  // "$" references expanded, then evaluated as an expression when needed
  kNotAttribute,        // no attribute: the tag sets the field itself
};

struct TagField {
  const char* name;
  AttributeForm form = AttributeForm::kWritten;
  const char* about = nullptr;  // one line: what the attribute does
  int32_t since_version = 0;
  const char* initial = "";
};

class TagSchema {
 public:
  // `base_attributes` false: the tag takes none of the attributes of its
  // base classes beyond the three every tag has (the fields stay, for the
  // serial form).
  constexpr TagSchema(const char* class_name, const TagSchema* base, std::span<const TagField> own,
                      bool base_attributes = true)
      : class_name_(class_name), base_(base), own_(own), base_attributes_(base_attributes) {}

  // The class name of the serial form ("ZIf"); lower-cased it is the tag name.
  const char* GetClassName() const { return class_name_; }
  // All fields, the base class's first.
  constexpr size_t Count() const { return First() + own_.size(); }
  const TagField& Field(size_t index) const {
    return index < First() ? base_->Field(index) : own_[index - First()];
  }
  const TagSchema* Base() const { return base_; }
  std::span<const TagField> OwnFields() const { return own_; }
  bool TakesBaseAttributes() const { return base_attributes_; }

 private:
  constexpr size_t First() const { return base_ ? base_->Count() : 0; }

  const char* class_name_;
  const TagSchema* base_;
  std::span<const TagField> own_;
  bool base_attributes_;
};
