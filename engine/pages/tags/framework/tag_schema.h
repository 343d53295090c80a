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
// any tag without code per class: one table per class, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct TagField {
  const char* name;
  int32_t since_version = 0;
  const char* initial = "";
};

class TagSchema {
 public:
  constexpr TagSchema(const char* class_name, const TagSchema* base, std::span<const TagField> own)
      : class_name_(class_name), base_(base), own_(own) {}

  // The class name of the serial form ("ZIf"); lower-cased it is the tag name.
  const char* GetClassName() const { return class_name_; }
  // All fields, the base class's first.
  constexpr size_t Count() const { return First() + own_.size(); }
  const TagField& Field(size_t index) const {
    return index < First() ? base_->Field(index) : own_[index - First()];
  }

 private:
  constexpr size_t First() const { return base_ ? base_->Count() : 0; }

  const char* class_name_;
  const TagSchema* base_;
  std::span<const TagField> own_;
};
