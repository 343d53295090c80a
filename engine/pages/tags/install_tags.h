// The tag families: installing the tag factory with every family's table,
// and the tables in the order they are registered.
#pragma once

#include <span>

#include "engine/pages/tags/framework/tag_registry.h"

// Installs the tag factory with every tag family's table. Call at start-up,
// before any page is parsed.
void InstallTags();

// Every family's table, in registration order.
std::span<const std::span<const TagEntry>> TagFamilies();
