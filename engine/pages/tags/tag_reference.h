// The reference of the template tags (docs/tags.md): every tag of every
// family, in registration order, with what it does, the errors it raises
// and its attributes (how each is read, its default, what it does), all
// taken from the families' tables and the tags' schemas.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/pages/tags/framework/tag_registry.h"

// The reference of `families` as Markdown.
std::string TagReference(std::span<const std::span<const TagEntry>> families);

// The fields of `schema` that a page writes as attributes of its tag, in
// schema order, without the three every tag has (nor those of base classes
// the tag does not take, nor the fields it sets itself).
std::vector<const TagField*> TagAttributes(const TagSchema& schema);

// How the reference names a form ("expression", ...).
const char* AttributeFormName(AttributeForm form);
