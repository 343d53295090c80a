// The classes of the objects a packaged application data file may hold,
// with the reader of each (one table).
#pragma once

#include <span>

#include "engine/objects/appdata/app_data_reader.h"

std::span<const DataFileClass> EngineDataFileClasses();
