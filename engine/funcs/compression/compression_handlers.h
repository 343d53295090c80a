// The handlers of the compression functions (the table is
// compression_functions.cpp).
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace compression {

// gzip_functions.cpp
bool Gzip(ZenItem& result, const PositionalArguments& arguments);
bool Gunzip(ZenItem& result, const PositionalArguments& arguments);

// zip_functions.cpp
bool Zip(ZenItem& result, const PositionalArguments& arguments);
bool Unzip(ZenItem& result, const PositionalArguments& arguments);

}  // namespace compression
