// Installs the tag factory with every tag family's table. Call at start-up,
// before any page is parsed.
#pragma once

void InstallTags();
