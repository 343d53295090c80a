/*
 * Keeps one process-wide map from tag names to makers, which the families fill and the factory
 * searches by lower-cased name. Registration stores names as given, so a table entry must already
 * be lower case to be found.
 */
#include "engine/pages/tags/framework/tag_registry.h"

#include <unordered_map>

#include "engine/foundation/text/cp1252_chars.h"

namespace {

constexpr char kProcedureCallTag[] = "zproccall";

std::unordered_map<GStr, TagMaker>& Makers() {
  // Built on first use, so it exists whenever a family registers.
  static std::unordered_map<GStr, TagMaker> makers;
  return makers;
}

}  // namespace

void RegisterTagFamily(std::span<const TagEntry> family) {
  for (const TagEntry& entry : family) Makers().emplace(GStr(entry.name), entry.make);
}

std::unique_ptr<GPagePart> CreateRegisteredTag(const GStr& name, GPagePart* parent, GPageTree& tree) {
  const GStr lower = cp1252::Lower(name.view());
  // Every "@" name calls the procedure it names: the "zproccall" tag.
  const auto found = Makers().find(name.view().starts_with('@') ? GStr(kProcedureCallTag) : lower);
  if (found == Makers().end()) return nullptr;
  std::unique_ptr<GPagePart> tag = found->second(parent, tree);
  tag->SetTagName(lower);
  return tag;
}
