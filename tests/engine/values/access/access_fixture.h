// The stage of the variable access tests: the test's thread object with a
// request whose scope stack holds a strict scope "app" under a lenient
// scope "var" (the innermost, "."), a scanner with a fixed view, and
// operands with spans, as the parser hands them over.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/values/access/call_operators.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/values/operators/operand_values.h"
#include "tests/fakes/fake_values_thread.h"

// What the scanner shows: the raw text after the current token and the
// strictness of its markers.
struct FixedScanner : ScannerView {
  explicit FixedScanner(std::string text_after = "", int marker_strictness = 0)
      : after(std::move(text_after)), strictness(marker_strictness) {}

  std::string after;
  int strictness;

  std::string_view GetTextAfterToken() const override { return after; }
  int GetStrictness() const override { return strictness; }
};

using Holder = refptr<ZenItem>;

// A lookahead token that is no '=' (the parser's code of ';' here).
constexpr int kOtherToken = ';';
// The scanner's code of "+=".
constexpr int kAddAssignToken = 280;

class AccessTest : public ::testing::Test {
 protected:
  AccessTest() {
    app_ = new GScope("app", nullptr, true);
    var_ = new GScope("var");
    Scopes().PushScope(app_.get());
    Scopes().PushScope(var_.get());
  }

  ScopeStack& Scopes() { return thread_.request->GetScopeStack(); }

  // Stores `value` under `name` ("app::x" or "x" for the innermost scope).
  void Set(const char* name, ZenItem value) { Scopes().SetVariable(name, &value, true); }
  // The variable's value shown, "missing" when there is none.
  std::string Stored(const char* name) {
    const refptr<ZenItem> found = Scopes().GetVariable(name, -1);
    return found ? operand::Show(*found) : "missing";
  }

  // An operand as the scanner makes it, spanning [start, end) on `line`.
  static ZenItem At(ZenItem operand, int start, int end, int line = 0) {
    operand.SetSource(start, end, line);
    return operand;
  }
  static ZenItem Identifier(const char* name, int start = 0, int end = 1, int line = 0) {
    return At(operand::Ident(name), start, end, line);
  }

  // A holder of its own for an operand. Operations record their errors in
  // the holder, and a copy of a holder does not take its error, so the tests
  // keep the holders they work on on the heap.
  static Holder Hold(const ZenItem& operand) { return new ZenItem(operand); }

  // A variable read as the parser reads an identifier followed by `token`.
  Holder Read(const char* name, int token = kOtherToken) {
    const Holder holder = Hold(Identifier(name));
    zenop::LookupVariable(*holder, token, scanner_);
    return holder;
  }

  FakeValuesThread thread_;
  refptr<GScope> app_;
  refptr<GScope> var_;
  FixedScanner scanner_;
};

// The code of a holder's error ("" without) and an attribute of it.
inline std::string CodeOf(const ZenItem& holder) {
  return holder.GetError() ? holder.GetError()->GetCode().str() : "";
}
inline std::string AttrOf(const ZenItem& holder, const char* name) {
  const ErrorAttribute* attribute = holder.GetError() ? holder.GetError()->Attributes().Find(name) : nullptr;
  return attribute ? attribute->text.str() : "(none)";
}
