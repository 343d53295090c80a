// The scope and iteration tags: zscope, zrepeat, zsql and zwhile, and
// ZIterTag, the base of the loop tags. Here: their fields (the attributes as
// written, in serial order) and their defaults. Their attributes, checks and
// generation are not built yet: attributes other than the base ones are
// unknown, and the bodies generate like a ztag's.
#pragma once

#include <span>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class ZScope : public TagClass<ZScope, ZTag> {
 public:
  enum : size_t { kNewScope = kBaseFieldCount, kAliasedScope, kStrict, kReadOnly, kFieldCount };
  static constexpr TagField kOwnFields[] = {{"newscope"}, {"aliasedscope"}, {"strict", 26}, {"readonly", 26}};
  static constexpr TagSchema kSchema{"ZScope", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
};

// Never made by name.
class ZIterTag : public ZScope {
 public:
  enum : size_t { kInitCond = ZScope::kFieldCount, kIterCond, kMinRepeat, kMaxRepeat, kFieldCount };
  static constexpr TagField kOwnFields[] = {{"initcond"}, {"itercond"}, {"minrepeat", 0, "0"}, {"maxrepeat", 0, "-1"}};
  static constexpr TagSchema kSchema{"ZIterTag", &ZScope::kSchema, kOwnFields};
  using ZScope::ZScope;
};

class ZRepeat : public TagClass<ZRepeat, ZIterTag> {
 public:
  enum : size_t { kCount = ZIterTag::kFieldCount, kArray, kHash, kKeyVar, kValueVar };
  static constexpr TagField kOwnFields[] = {{"count"}, {"array"}, {"hash", 28}, {"keyvar", 28}, {"valuevar", 28}};
  static constexpr TagSchema kSchema{"ZRepeat", &ZIterTag::kSchema, kOwnFields};
  using TagClass::TagClass;
};

// The serial form has isolation after use_current_transaction.
class ZSql : public TagClass<ZSql, ZIterTag> {
 public:
  enum : size_t {
    kQuery = ZIterTag::kFieldCount, kBaseName, kDbContext, kStartRow, kUseTableNames, kUseCurrentTransaction,
    kIsolation, kQueryTimeout, kDeadlockMode
  };
  static constexpr TagField kOwnFields[] = {
      {"query"},         {"basename"},          {"dbcontext"},
      {"startrow", 0, "1"}, {"usetablenames"}, {"use_current_transaction"},
      {"isolation"},     {"querytimeout"},      {"deadlock_mode", 29}};
  static constexpr TagSchema kSchema{"ZSql", &ZIterTag::kSchema, kOwnFields};
  using TagClass::TagClass;
};

class ZWhile : public TagClass<ZWhile, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount };
  static constexpr TagField kOwnFields[] = {{"cond"}};
  static constexpr TagSchema kSchema{"ZWhile", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
};

// The family's factory table.
std::span<const TagEntry> ScopeTags();
