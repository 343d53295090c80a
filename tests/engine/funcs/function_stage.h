// The stage of the function tests: a registry of the families a test names
// (and the helpers below under "t::"), installed while the stage lives, on
// the test's thread object, whose request holds, from the bottom, the scopes
// "session" (thread-safe), "ro" (read-only), "st" (strict) and "var" (the
// innermost, lenient), each with a variable "v" = 1 (session::user is "ann").
// Eval runs an expression through the real driver.
//
// The helpers make what the language has no literal for: t::obj() an object
// of a kind that overrides none of the optional operations ("Bare"),
// t::nan() the number NaN.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine/funcs/registry/zen_funcs.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/model/zen_obj.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/gts_scope.h"
#include "tests/fakes/fake_values_thread.h"

namespace stage {

class BareObject : public ZenObj {
 public:
  GStr GetObjType() const override { return "Bare"; }
  bool IsEqual(const ZenObj& other) const override { return this == &other; }
};

inline bool MakeObject(ZenItem& result, const PositionalArguments&) {
  result.SetObject(new BareObject());
  return true;
}

inline bool MakeNaN(ZenItem& result, const PositionalArguments&) {
  result.SetNumber(std::nan(""), 0);
  return true;
}

inline const FuncTableEntry kHelpers[] = {
    {"obj", MakeObject, 0, {}},
    {"nan", MakeNaN, 0, {}},
    {nullptr, nullptr, 0, {}},
};

// The families and the helpers.
inline std::vector<FunctionFamily> WithHelpers(std::span<const FunctionFamily> families) {
  std::vector<FunctionFamily> all(families.begin(), families.end());
  all.push_back({"t", kHelpers});
  return all;
}

// What an expression gave.
struct Outcome {
  refptr<ZenItem> result;  // name and value of the driver's result
  refptr<GErrMsg> error;
};

// "type text" for a value ("string abc", "bool true"), "type/precision text"
// for numbers and dates ("number/0 3"), "undef" without one, and " @name"
// after it when the result carries a variable name.
inline std::string Describe(const ZenItem& item) {
  const int type = item.GetType();
  std::string shown = type == ZEN_UNDEF ? "undef" : item.GetTypeName();
  if (type == ZEN_NUMBER || type == ZEN_DATETIME) shown += "/" + std::to_string(item.GetPrecision());
  if (type != ZEN_UNDEF) shown += std::string(" ") + item.GetString();
  if (item.HasName()) shown += " @" + item.GetName().str();
  return shown;
}

// An attribute's text, "(none)" when missing.
inline std::string AttributeOf(const GErrMsg& error, const char* name) {
  const ErrorAttribute* attribute = error.Attributes().Find(name);
  return attribute ? attribute->text.str() : "(none)";
}

class FunctionStage {
 public:
  explicit FunctionStage(std::span<const FunctionFamily> families, CallClock& clock = MachineCallClock())
      : families_(WithHelpers(families)), registry_(families_, clock) {
    InstallFunctionRegistry(&registry_);
    ScopeStack& scopes = thread_.request->GetScopeStack();
    scopes.PushScope(Filled(new GTSScope("session", false, false, false), "user", "ann"));
    scopes.PushScope(Filled(new GScope("ro", nullptr, false, true), "v", nullptr));
    scopes.PushScope(Filled(new GScope("st", nullptr, true), "v", nullptr));
    scopes.PushScope(Filled(new GScope("var"), "v", nullptr));
  }
  ~FunctionStage() { InstallFunctionRegistry(nullptr); }
  FunctionStage(const FunctionStage&) = delete;
  FunctionStage& operator=(const FunctionStage&) = delete;

  Outcome Eval(const std::string& text) {
    PooledLexer lexer;
    lexer->Parse(text.c_str());
    return {new ZenItem(lexer->GetResult()), lexer->GetError()};
  }

  ZenFuncs& Registry() { return registry_; }
  FakeValuesThread& Thread() { return thread_; }

 private:
  // `scope` with "v" = 1, and `name` = `text` when given.
  static GScope* Filled(GScope* scope, const char* name, const char* text) {
    ZenItem one(1.0, 0);
    scope->SetVariable("v", &one, true);
    if (text) {
      ZenItem value(text);
      scope->SetVariable(name, &value, true);
    }
    return scope;
  }

  std::vector<FunctionFamily> families_;
  ZenFuncs registry_;
  FakeValuesThread thread_;
};

}  // namespace stage
