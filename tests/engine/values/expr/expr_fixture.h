// The stage of the expression tests: the test's thread object with a
// request whose scope stack holds a strict scope "app" under a lenient
// scope "var" (the innermost), and a function registry with counting
// functions. Eval parses a text with a pooled driver and shows the outcome.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/scopes/gscope.h"
#include "tests/engine/values/operators/operand_values.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/fake_values_thread.h"

struct Outcome {
  std::string value;  // operand::Show of the result
  std::string error;  // "errmsg" of an S004 error, else the error's code; "" without error
  std::string debug;  // the error's debug text
};

inline std::string ErrorText(const GErrMsg* error) {
  if (!error) return "";
  const ErrorAttribute* message = error->Attributes().Find("errmsg");
  return message && error->GetCode() == "S004" ? message->text.str() : error->GetCode().str();
}

class ExpressionTest : public ::testing::Test {
 protected:
  ExpressionTest() {
    app_ = new GScope("app", nullptr, true);
    var_ = new GScope("var");
    thread_.request->GetScopeStack().PushScope(app_.get());
    thread_.request->GetScopeStack().PushScope(var_.get());
    // f(x): x itself; counted by the registry.
    registry_.Register("f", "f(any)", [](ZenItem& result, ZenItem& arguments) {
      if (arguments.GetListCount() != 1) return false;
      result.CopyValue(*arguments.GetListItem(0));
      return true;
    });
    for (const char* lenient : {"exists", "b"}) {
      registry_.Register(lenient, std::string(lenient) + "(any...)", [](ZenItem& result, ZenItem&) {
        result.SetBool(true);
        return true;
      });
    }
  }

  Outcome Eval(const std::string& text) {
    PooledLexer lexer;
    lexer->Parse(text.c_str());
    return {operand::Show(lexer->GetResult()), ErrorText(lexer->GetError().get()),
            lexer->GetError() ? lexer->GetError()->GetDebugInfo().str() : ""};
  }

  // The variable's value shown, "missing" when there is none.
  std::string Stored(const char* name) {
    const refptr<ZenItem> found = thread_.request->GetScopeStack().GetVariable(name, -1);
    return found ? operand::Show(*found) : "missing";
  }

  FakeValuesThread thread_;
  FakeFunctionRegistry registry_;
  refptr<GScope> app_;
  refptr<GScope> var_;
};
