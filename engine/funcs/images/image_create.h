// img::create and gd::createimage.
#pragma once

#include "engine/funcs/registry/func_table.h"

namespace images {

bool Create(ZenItem& result, const PositionalArguments& arguments);
bool CreatePng(ZenItem& result, const PositionalArguments& arguments);

}  // namespace images
