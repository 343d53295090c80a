// The tag factory's tables: each tag family registers one table of its tag
// names and makers, and the factory (installed with InstallTagFactory)
// looks names up in all of them.
//
// Registration happens at start-up, before any page is parsed; lookups then
// only read.
#pragma once

#include <memory>
#include <span>

#include "engine/foundation/text/gstr.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/tags/framework/tag_schema.h"

class GPageTree;

using TagMaker = std::unique_ptr<GPagePart> (*)(GPagePart* parent, GPageTree& tree);

struct TagEntry {
  const char* name;  // lower case
  TagMaker make;
  // What the tag reference shows (DescribedTag fills them).
  const TagSchema* schema = nullptr;
  const char* about = nullptr;  // one line: what the tag does
  const char* errors = "";      // the codes of the errors it raises, separated by blanks
};

// A new `Tag` under `parent`, or the root of `tree` when `parent` is null.
template <class Tag>
std::unique_ptr<GPagePart> MakeTag(GPagePart* parent, GPageTree& tree) {
  if (parent) return std::make_unique<Tag>(parent, Tag::kSchema);
  return std::make_unique<Tag>(tree, Tag::kSchema);
}

// The row of a tag of class `Tag`, with what the reference says of it.
template <class Tag>
constexpr TagEntry DescribedTag(const char* name, const char* about, const char* errors) {
  return {name, MakeTag<Tag>, &Tag::kSchema, about, errors};
}

// Adds the family's names to the factory (a name given again keeps its
// first maker).
void RegisterTagFamily(std::span<const TagEntry> family);

// The factory (a TagFactory): the name lower-cased with the 1252 table and
// looked up; the tag made gets the lower-cased name as its tag name. A name
// written with a leading "@" is a procedure call: the maker of "zproccall"
// makes it, and its tag name is the whole lower-cased name with the "@".
// Null for a name no family registered.
std::unique_ptr<GPagePart> CreateRegisteredTag(const GStr& name, GPagePart* parent, GPageTree& tree);
