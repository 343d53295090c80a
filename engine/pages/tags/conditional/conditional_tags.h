// The conditional tags: zif, zonchange, zelse, zswitch, zcase and zlang.
// Here: their fields (the attributes as written, in serial order), their
// defaults and ZCase::Matches. Their attributes, checks and generation are
// not built yet: attributes other than the base ones are unknown, and the
// bodies generate like a ztag's.
#pragma once

#include <span>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class ZIf : public TagClass<ZIf, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {{"cond"}};
  static constexpr TagSchema kSchema{"ZIf", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
};

// cond comes from ZIf; zonchange neither sets nor reads it.
class ZOnChange : public TagClass<ZOnChange, ZIf> {
 public:
  enum : size_t { kUseScope = ZIf::kFieldCount, kName, kValue };
  static constexpr TagField kOwnFields[] = {{"usescope", 0, "."}, {"name"}, {"value"}};
  static constexpr TagSchema kSchema{"ZOnChange", &ZIf::kSchema, kOwnFields};
  using TagClass::TagClass;
};

class ZElse : public TagClass<ZElse, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZElse", &ZTag::kSchema, {}};
  using TagClass::TagClass;
};

class ZSwitch : public TagClass<ZSwitch, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZSwitch", &ZTag::kSchema, {}};
  using TagClass::TagClass;
};

class ZCase : public TagClass<ZCase, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount };
  static constexpr TagField kOwnFields[] = {{"cond"}};
  static constexpr TagSchema kSchema{"ZCase", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // True when cond is empty, else cond's truth value (EvalBool).
  bool Matches(GHttpRequest& request) {
    return Field(kCond).IsEmpty() || EvalBool(request, Field(kCond));
  }
};

class ZLang : public TagClass<ZLang, ZCase> {
 public:
  static constexpr TagSchema kSchema{"ZLang", &ZCase::kSchema, {}};
  using TagClass::TagClass;
};

// The family's factory table.
std::span<const TagEntry> ConditionalTags();
