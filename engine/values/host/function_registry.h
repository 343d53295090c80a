// FunctionRegistry: the built-in functions the expression language calls by
// name.
//
// The function library implements it and the application installs it at
// start-up; until then no function exists, and every call reports an
// unknown function. Tests install a registry of their own (tests/fakes).
//
// Called from any engine thread at once.
#pragma once

#include <cstddef>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/positional_arguments.h"
#include "engine/values/model/zen_item.h"

// The run statistics the core keeps of each overload; only the core reads them.
class GProfile;

// One registered overload, as the page of registered functions lists it.
struct RegisteredOverload {
  GStr signature;                  // e.g. "ROUND(datetime,number)"
  GProfile* statistics = nullptr;  // owned by the registry; null when it keeps none
};

class FunctionRegistry {
 public:
  // Calls the overload of `name` (lower case; "scope::name" for a function
  // registered under a scope) that accepts `arguments` (a list value, its
  // elements named for named arguments): true with the function's value in
  // `result`, false when no overload accepts them. A function may raise
  // GFuncExc, or any other exception, which reaches the caller.
  virtual bool Call(const char* name, ZenItem& result, ZenItem& arguments) = 0;
  // The same for a call without named arguments, which the expression
  // language makes this way. It must give what the list form gives for
  // `arguments.AsList()`; the default calls the list form with it, so a
  // registry needs to offer this form only to spare the list.
  virtual bool CallPositional(const char* name, ZenItem& result, const PositionalArguments& arguments) {
    return Call(name, result, arguments.AsList());
  }
  // The signatures of every overload of `name` joined by ", "; "" when the
  // name has none.
  virtual GStr ListSignatures(const char* name) = 0;
  // Every overload of every name, and the bucket count of the registry's
  // map. A registry that does not list its overloads answers none.
  virtual std::vector<RegisteredOverload> ListOverloads() { return {}; }
  virtual size_t GetBucketCount() { return 0; }
  // Starts the run statistics afresh (the engine was reset); nothing for a
  // registry that keeps none.
  virtual void ResetStatistics() {}

 protected:
  ~FunctionRegistry() = default;
};

// The installed registry, or null.
FunctionRegistry* CurrentFunctionRegistry();

// Installs `registry` (not owned; it must outlive its use), null for none.
void InstallFunctionRegistry(FunctionRegistry* registry);
