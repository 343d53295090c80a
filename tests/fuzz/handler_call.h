// Calls a built-in function's handler as the function registry does, with
// the arguments' holders in order: the code of the error it raised ("" when
// none).
#pragma once

#include <initializer_list>
#include <string>

#include "engine/values/model/positional_arguments.h"
#include "engine/values/model/zen_item.h"
#include "tests/fuzz/raised_code.h"

using FunctionHandler = bool (*)(ZenItem& result, const PositionalArguments& arguments);

inline std::string CallHandler(FunctionHandler handler, ZenItem& result, std::initializer_list<ZenItem*> arguments) {
  PositionalArguments positional(static_cast<int>(arguments.size()), 0, 0);
  int index = 0;
  for (ZenItem* argument : arguments) positional.Set(index++, *argument);
  return CodeRaisedBy([&] { handler(result, positional); });
}
