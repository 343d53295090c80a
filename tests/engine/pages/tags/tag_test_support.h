// The real tag factory for page tests, and a raw-body tag ("zraw", ending
// in "</zraw>") that shows what ReadRawBody keeps.
#pragma once

#include <memory>

#include "engine/pages/parts/tag_factory.h"
#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"
#include "engine/pages/tags/install_tags.h"

class RawTag : public TagClass<RawTag, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZRaw", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  void Parse(PartParser& parser) override { ReadRawBody(parser, "</zraw>"); }
};

// Installs every tag family and "zraw"; no factory afterwards.
class ScopedRealTags {
 public:
  ScopedRealTags() {
    static constexpr TagEntry kTestTags[] = {{"zraw", MakeTag<RawTag>}};
    RegisterTagFamily(kTestTags);
    InstallTags();
  }
  ~ScopedRealTags() { InstallTagFactory(nullptr); }
  ScopedRealTags(const ScopedRealTags&) = delete;
  ScopedRealTags& operator=(const ScopedRealTags&) = delete;
};
