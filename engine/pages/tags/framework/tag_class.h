// TagClass: what every concrete tag class has the same way, written once:
// its copy (Clone) and its class name (from its schema, Self::kSchema).
//
//   class ZIf : public TagClass<ZIf, ZTag> {
//    public:
//     static constexpr TagField kOwnFields[] = {{"cond"}};
//     static constexpr TagSchema kSchema{"ZIf", &ZTag::kSchema, kOwnFields};
//     using TagClass::TagClass;
//   };
//
// A class whose objects hold more than their fields writes its own copy
// constructor and keeps it in step.
#pragma once

#include <memory>

#include "engine/pages/tags/framework/ztag.h"

template <class Self, class Base>
class TagClass : public Base {
 public:
  explicit TagClass(GPagePart* parent, const TagSchema& schema = Self::kSchema) : Base(parent, schema) {}
  explicit TagClass(GPageTree& tree, const TagSchema& schema = Self::kSchema) : Base(tree, schema) {}
  TagClass(const TagClass& source, GPagePart* parent, GPageTree& tree) : Base(source, parent, tree) {}

  std::unique_ptr<GPagePart> Clone(GPagePart* parent, GPageTree& tree) const override {
    return std::unique_ptr<GPagePart>(new Self(static_cast<const Self&>(*this), parent, tree));
  }
};
