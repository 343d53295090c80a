// A stage for evaluating expressions the same way each time, to compare
// how they come out: one thread object with the same scopes and variables,
// a few functions, and everything an evaluation shows written as one text.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "engine/values/serial/zen_serial.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/fake_values_thread.h"

inline std::string Serial(const ZenItem& holder) {
  std::string out;
  AppendSerial(out, holder);
  return out;
}

// One thread object with the same scopes and variables each time, and
// functions: f(x...) logs its arguments and gives the first, exists() is
// lenient, fatal() raises an engine exception, boom() a std::exception.
class ExpressionStage {
 public:
  ExpressionStage() {
    thread_.line = 10;
    thread_.request->GetScopeStack().PushScope(app_.get());
    thread_.request->GetScopeStack().PushScope(var_.get());
    Set(app_, "k", ZenItem(7.0, 0));
    Set(var_, "a", ZenItem(1.0, 0));
    Set(var_, "b", ZenItem(2.5, 1));
    Set(var_, "s", ZenItem("abc"));
    Set(var_, "t", ZenItem(true));
    ZenItem hash;
    hash.SetHash();
    hash.SetHashItem(new ZenItem("x"), "name");
    hash.SetHashItem(new ZenItem(5.0, 0), "k");
    Set(var_, "h", hash);
    ZenItem list;
    list.SetList();
    for (int i = 1; i <= 3; ++i) {
      const ZenItem element(static_cast<double>(i), 0);
      list.AddToList(&element, i == 1 ? "first" : nullptr, true);
    }
    Set(var_, "l", list);
    registry_.Register("f", "f(any...)", [this](ZenItem& result, ZenItem& arguments) {
      calls_ += "f" + Serial(arguments) + ";";
      if (arguments.GetListCount() > 0) {
        result.CopyValue(*arguments.GetListItem(0));
      } else {
        result.SetUndef();
      }
      return true;
    });
    registry_.Register("exists", "exists(any...)", [](ZenItem& result, ZenItem&) {
      result.SetBool(true);
      return true;
    });
    registry_.Register("fatal", "fatal()", [](ZenItem&, ZenItem&) -> bool {
      throw new GFatalExc(new GErrMsg('W', 1), false);
    });
    registry_.Register("boom", "boom()", [](ZenItem&, ZenItem&) -> bool { throw std::runtime_error("boom"); });
  }

  // Everything the evaluation of `text` shows, as one text.
  std::string Observe(const std::string& text) {
    std::string seen;
    try {
      PooledLexer lexer;
      lexer->Parse(text.c_str());
      seen += "value " + Serial(lexer->GetResult()) + " line " +
              std::to_string(zenop::GetSourceLine(lexer->GetResult())) + "\n";
      if (const refptr<GErrMsg>& error = lexer->GetError()) seen += "error " + Describe(*error);
    } catch (GFatalExc* raised) {
      const std::unique_ptr<GFatalExc> owned(raised);
      seen += "raised " + Describe(*owned->GetError());
    } catch (const std::exception& raised) {
      seen += std::string("std::exception ") + raised.what() + "\n";
    }
    return seen + "scopes " + Variables(*var_) + " | " + Variables(*app_) + "\ncalls " + calls_ + "\nline " +
           std::to_string(thread_.line) + "\n";
  }

 private:
  static void Set(const refptr<GScope>& scope, const char* name, ZenItem value) {
    scope->SetVariable(name, &value, true);
  }

  static std::string Describe(const GErrMsg& error) {
    const ErrorAttribute* message = error.Attributes().Find("errmsg");
    return error.GetCode().str() + " [" + (message ? message->text.str() : "") + "]\n" + error.GetDebugInfo().str() +
           "\n";
  }

  static std::string Variables(GScope& scope) {
    std::string shown;
    for (refptr<GVarNode> node = scope.FirstVariable(); node; node = scope.NextVariable()) {
      shown += node->GetName().str() + "=" + Serial(*node->GetItem()) + ";";
    }
    return shown;
  }

  FakeValuesThread thread_;
  FakeFunctionRegistry registry_;
  refptr<GScope> app_ = new GScope("app", nullptr, true);
  refptr<GScope> var_ = new GScope("var");
  std::string calls_;
};

// What a text shows parsed with the cache off, then compiled into the cache
// and replayed from it, each on a fresh stage.
struct ObservedEveryWay {
  std::string parsed;
  std::string compiled;
  std::string replayed;
};

inline ObservedEveryWay ObserveEveryWay(const std::string& text) {
  ObservedEveryWay seen;
  ParseCache::SetEnabled(false);
  seen.parsed = ExpressionStage().Observe(text);
  ParseCache::SetEnabled(true);
  ParseCache::ForThisThread()->Clear();
  seen.compiled = ExpressionStage().Observe(text);
  seen.replayed = ExpressionStage().Observe(text);
  return seen;
}
