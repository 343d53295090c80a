// zcache: keeps the output of its body so that later requests send it again
// without running the body. The kept outputs of one name live in a
// GCContent, one entry per key.
//
// Attributes: name (expanded; default DefaultBlockName), key (a template
// when it holds '$', else an expression whose string form is the key),
// maxage (seconds since generation) and ttl (seconds since the last use,
// default 28800): numbers, a value below 1 no limit; deps (names of cached
// objects whose change empties the name's entries) and varlist or vars
// (variables kept with the output and set again on a hit).
//
// One request regenerates an entry while the others wait for it (with
// growing waits, giving up silently when their client left) and then send
// the fresh output. A run during which the request stopped being active or
// recorded an error of level 3 sends its output but keeps nothing.
#pragma once

#include <cstdint>
#include <span>

#include "common/refptr.h"
#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class ContentNode;
class GCContent;

class ZCache : public TagClass<ZCache, ZTag> {
 public:
  enum : size_t { kName = kBaseFieldCount, kKey, kMaxAge, kTtl, kDeps, kVarList, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"name", kExpanded,
       "The name of the kept outputs; default one of the tag's own (the page, the line and a number drawn when the "
       "page is parsed)."},
      {"key", kExpression,
       "The output's key among those of the name: the expression's text, or, when it holds a `$`, the text with "
       "its references expanded."},
      {"maxage", kExpression, "The seconds a kept output lives after it was made; below 1, no limit."},
      {"ttl", kExpression, "The seconds a kept output lives after it was last sent; below 1, no limit.", 0, "28800"},
      {"deps", kExpanded, "Names of cached objects (tables, files) whose change empties the name's kept outputs."},
      {"varlist", kExpanded,
       "Variables kept with the output and set again when it is sent (also written `vars`)."}};
  static constexpr TagSchema kSchema{"ZCache", &ZTag::kSchema, kOwnFields};

  // A new tag gets its default name; a copy keeps its source's.
  ZCache(GPagePart* parent, const TagSchema& schema = kSchema);
  ZCache(GPageTree& tree, const TagSchema& schema = kSchema);
  using TagClass::TagClass;

  // varlist also as vars.
  void SetAttribute(const GStr& name, const GStr& value) override;
  void GenerateOutput(GHttpRequest& request) override;

 private:
  struct Limits {
    int32_t maxage;
    int32_t ttl;
  };
  GStr EvalKey(GHttpRequest& request) const;
  // Whether the kept output of `node` must be made again at `now`.
  bool HasExpired(const ContentNode& node, const Limits& limits, int64_t now) const;
  // Sends the kept output and sets the kept variables.
  void SendKept(GHttpRequest& request, GCContent& content, ContentNode& node, const GStr& varlist) const;
  // Runs the body, sends its output and keeps it when the run went well.
  void Regenerate(GHttpRequest& request, GCContent& content, ContentNode& node, const Limits& limits,
                  const GStr& varlist, int64_t now);
};

// The family's factory table.
std::span<const TagEntry> CacheTags();
