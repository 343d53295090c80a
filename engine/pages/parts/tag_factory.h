// The tag factory: the one place where a tag name becomes a tag part. The
// template parser asks it for every start tag, the serial-form reader for
// every class name. The tag framework installs it at start-up; until then
// it knows no tag.
#pragma once

#include <memory>

#include "engine/foundation/text/gstr.h"

class GPagePart;
class GPageTree;

// A new tag named `name` (in any case: the factory lower-cases it and makes
// it the tag name) under `parent` (null: the root of `tree`); null when no
// tag has that name.
using TagFactory = std::unique_ptr<GPagePart> (*)(const GStr& name, GPagePart* parent, GPageTree& tree);

// Installs `factory` for every thread (null: none). Call at start-up.
void InstallTagFactory(TagFactory factory);

// The installed factory's tag; null without a factory.
std::unique_ptr<GPagePart> CreateTag(const GStr& name, GPagePart* parent, GPageTree& tree);
