// What a build of the module serves: each module binary defines this once
// (mod_strovane_main.cpp for the engine; the tests' module for theirs).
#pragma once

#include <memory>

#include "engine/httpd/mapping/extension_entry.h"

std::unique_ptr<ExtensionEntry> MakeServedExtension();
