// The comment, assertion, capture and transaction tags: zignore, zcomment,
// zassert, zcapture and ztransaction. Built here: zignore (its body is
// skipped unread up to "</zignore>") and zcomment (no body; every attribute
// ignored); for the other three their fields (the attributes as written, in
// serial order) and defaults, and zassert's translatable msg. Their attributes, checks and generation are
// not built yet: attributes other than the base ones are unknown, and the
// bodies generate like a ztag's.
#pragma once

#include <span>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class ZIgnore : public TagClass<ZIgnore, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZIgnore", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  // Reads up to "</zignore>" (any case) and keeps nothing; H006 at the end
  // of the file.
  void Parse(PartParser& parser) override { SkipRawBody(parser, "</zignore>"); }
};

class ZComment : public TagClass<ZComment, ZTag> {
 public:
  static constexpr TagSchema kSchema{"ZComment", &ZTag::kSchema, {}};
  using TagClass::TagClass;
  // A comment ends with its start tag, "/>" or not.
  void Parse(PartParser&) override {}
  void SetAttribute(const GStr&, const GStr&) override {}
};

class ZAssert : public TagClass<ZAssert, ZTag> {
 public:
  enum : size_t { kCond = kBaseFieldCount, kSeverity, kMsg };
  static constexpr TagField kOwnFields[] = {{"cond"}, {"severity", 23, "error"}, {"msg"}};
  static constexpr TagSchema kSchema{"ZAssert", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  // The base passes, with msg as a second translatable text (entry "msg").
  int RegisterTranslation(const GStr& guid, GCTranslation& catalogue) override;
  void ApplyTranslation(const GStr& guid, const GStr& language, GCTranslation& catalogue) override;
};

// Ignores a client that went away unless told otherwise.
class ZCapture : public TagClass<ZCapture, ZTag> {
 public:
  enum : size_t { kTarget = kBaseFieldCount };
  static constexpr TagField kOwnFields[] = {{"target"}};
  static constexpr TagSchema kSchema{"ZCapture", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
  explicit ZCapture(GPagePart* parent, const TagSchema& schema = kSchema) : TagClass(parent, schema) {
    SetField(kIgnoreClientDisconnect, GStr("true"));
  }
  explicit ZCapture(GPageTree& tree, const TagSchema& schema = kSchema) : TagClass(tree, schema) {
    SetField(kIgnoreClientDisconnect, GStr("true"));
  }
};

class ZTransaction : public TagClass<ZTransaction, ZTag> {
 public:
  enum : size_t {
    kDbContext = kBaseFieldCount, kConnStr, kPooling, kIsolation, kUseCurrentTransaction, kQueryTimeout,
    kDeadlockMode, kDeadlockPriority
  };
  static constexpr TagField kOwnFields[] = {{"dbcontext"},    {"connstr", 24},       {"pooling", 25},
                                            {"isolation"},    {"use_current_transaction"}, {"querytimeout"},
                                            {"deadlock_mode", 29}, {"deadlock_priority", 33}};
  static constexpr TagSchema kSchema{"ZTransaction", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;
};

// The family's factory table.
std::span<const TagEntry> BlockTags();
