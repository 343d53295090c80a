// A text cut into its references once expands as the text itself does, on
// every expansion: the same bytes, the same error raised at the same point,
// and every reference before it run.
#include "engine/values/expand/cut_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/engine/values/expr/expr_fixture.h"
#include "tests/engine/values/expr/recording_expression_log.h"
#include "tests/fakes/fake_tracer.h"
#include "tests/fakes/raised_error.h"

namespace {

class CutTexts : public ExpressionTest {
 protected:
  CutTexts() {
    Eval("x = 3, markup = '<b>', items = [1, 2]");
    registry_.Register("tick", "tick()", [this](ZenItem& result, ZenItem&) {
      result.SetNumber(++ticks_, 0);
      return true;
    });
  }

  // What one expansion gives: the text, or the error raised (its type,
  // code, attributes and debug text), and the calls of tick(), counted from
  // 1 in each expansion.
  std::string Show(const std::function<GStr()>& expand) {
    ticks_ = 0;
    std::string shown;
    const std::unique_ptr<GFatalExc> raised = CatchRaised([&] { shown = expand().str(); });
    if (raised) {
      shown = std::string(typeid(*raised).name()) + " " + raised->GetError()->GetCode().str();
      for (const ErrorAttribute& attribute : raised->GetError()->Attributes().All()) {
        shown += " " + attribute.name.str() + "=" + attribute.text.str();
      }
      shown += " | " + raised->GetError()->GetDebugInfo().str();
    }
    return shown + " ticks " + std::to_string(ticks_);
  }

  int ticks_ = 0;
};

TEST_F(CutTexts, ExpandAsTheirTextDoes) {
  static constexpr const char* kTexts[] = {
      "", "no references", "$x", "x=$x!", "${x + 1}", "$[x]", "$f(4).", "${'{' + \"}\"}", "${items[1]}",
      "${}", "$markup", "<i>${markup}</i>", "${(html) markup}", "a\\$b $x", "\\$x", "$\\$x", "5 $ each", "$",
      "$$x", "ends with $", "$x$x$[x]", "[$var::x]", "$tick() and $tick()", "${tick()} ${'$x'}",
      // Errors: those after a reference that ran, and nothing after them read.
      "a ${x + 1", "$tick() $[x", "$tick() $[nosuch] $tick()", "$tick() ${1 / 0} $tick()", "${1 +}",
      "$nosuch.member", "$(1 +", "${x} ${",
      // A reference longer than the expansion's own short buffer.
      "<${x + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 "
      "+ 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 1}>",
  };
  for (const char* text : kTexts) {
    for (const int quoting : {0, static_cast<int>(ZEN_ENCODE_HTML), static_cast<int>(ZEN_ENCODE_URL)}) {
      const std::string expected = Show([&] { return ExpandText(*thread_.request, GStr(text), quoting, true); });
      const CutText cut{GStr(text)};
      for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Show([&] { return cut.Expand(*thread_.request, quoting, true); }), expected)
            << text << " quoted " << quoting << " round " << round;
      }
    }
  }
}

// A reference that is one name gives what the parser's read of it gives,
// whatever the name and wherever the variable lies: the text, the error,
// the warning, the span the read leaves on the value, the thread's line.
TEST_F(CutTexts, ReadNamesAsTheParserDoes) {
  Eval("app::x = 'app', app::only = 'below', f = 'var f', date = 5, list = 'a list', _u_1 = 7, empty = undef,"
       "price = 1.50, flag = true, table = {a => 1}, mixed = 'M'");
  // Variables the parser never reads by these names: it reads keywords and
  // numbers there.
  for (const char* name : {"true", "null", "and", "1x"}) {
    const refptr<ZenItem> value = new ZenItem();
    value->SetString((GStr("variable ") + name).c_str());
    var_->SetVariable(name, value.get(), true);
  }
  struct Case {
    const char* text;
    bool strict_scope;  // a strict innermost scope holding only y
  };
  static constexpr Case kCases[] = {
      // Found in the innermost scope, every type of value.
      {"$x", false}, {"${x}", false}, {"$markup", false}, {"$items", false}, {"$price", false},
      {"$flag", false}, {"$table", false}, {"$empty", false}, {"$_u_1", false}, {"<$x$markup>", false},
      // Names that are also functions, cast words or keywords.
      {"$f", false}, {"$date", false}, {"$list", false}, {"$string", false}, {"$true", false},
      {"${null}", false}, {"$undef", false}, {"${and}", false}, {"$not", false}, {"$or", false},
      // Case, scopes, paths, digits.
      {"$X", false}, {"$Mixed", false}, {"$mixed", false}, {"$app::x", false}, {"$only", false},
      {"$items.x", false}, {"${1x}", false}, {"${x }", false},
      // Missing: undef where the scope is lenient, an error where it is strict.
      {"$nosuch", false}, {"$nosuch", true}, {"$y", true}, {"$x", true}, {"a $y b $nosuch c", true},
      {"$1x", false}, {"$and", false}, {"${ x}", false},
  };
  static constexpr const char* kNamesShown[] = {"x",    "markup", "items", "price", "flag", "table",
                                                "date", "y",      "true",  "and",   "1x",   "app::x"};
  FakeTracer tracer;
  ScopedTracer use_tracer(tracer);
  ScopeStack& stack = thread_.request->GetScopeStack();
  for (const Case& c : kCases) {
    const refptr<GScope> strict = new GScope("strict", nullptr, true);
    if (c.strict_scope) {
      stack.PushScope(strict.get());
      Eval("y = 'strict y'");
    }
    for (const int quoting : {0, static_cast<int>(ZEN_ENCODE_HTML), static_cast<int>(ZEN_ENCODE_URL)}) {
      // The text, the trace, the spans of the values named and the line.
      const auto outcome = [&](const std::function<GStr()>& expand) {
        for (const char* name : kNamesShown) {
          const refptr<ZenItem> variable = stack.GetVariable(name, -1);
          if (variable && variable->GetValue()) variable->GetValue()->SetSource(20, 30, 4);
        }
        tracer.lines.clear();
        thread_.line = 2;
        std::string shown = Show(expand) + " line " + std::to_string(thread_.line) + " trace";
        for (const GStr& line : tracer.lines) shown += " " + line.str();
        for (const char* name : kNamesShown) {
          const refptr<ZenItem> variable = stack.GetVariable(name, -1);
          if (!variable || !variable->GetValue()) continue;
          const ZenItemData& value = *variable->GetValue();
          shown += " " + std::string(name) + "=" + Stored(name) + "@" + std::to_string(value.GetSourceStart()) + "-" +
                   std::to_string(value.GetSourceEnd()) + ":" + std::to_string(value.GetSourceLine());
        }
        return shown;
      };
      const std::string expected =
          outcome([&] { return ExpandText(*thread_.request, GStr(c.text), quoting, true); });
      const CutText cut{GStr(c.text)};
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(outcome([&] { return cut.Expand(*thread_.request, quoting, true); }), expected)
            << c.text << (c.strict_scope ? " strict" : "") << " quoted " << quoting << " round " << round;
      }
    }
    if (c.strict_scope) stack.PopScope();
  }
}

// A timed expression log sees every name read, as it sees every parse.
TEST_F(CutTexts, NamesReadAreTimedAsParsesAre) {
  RecordingLog log;
  const CutText cut{GStr("$x and ${markup}")};
  EXPECT_EQ(cut.Expand(*thread_.request, 0, false).str(), "3 and <b>");
  EXPECT_EQ(log.texts, (std::vector<std::string>{"x", "markup"}));
}

TEST_F(CutTexts, KnowWhetherTheyHoldReferences) {
  struct Case {
    const char* text;
    bool references;
  };
  static constexpr Case kCases[] = {{"plain", false}, {"a\\$b", false}, {"5 $ each", false}, {"$", false},
                                    {"$x", true},     {"${x",  true},   {"a $[x] b", true}};
  for (const Case& c : kCases) {
    const CutText cut{GStr(c.text)};
    EXPECT_EQ(cut.HasReferences(), c.references) << c.text;
    EXPECT_EQ(cut.GetText().str(), c.text);
  }
}

}  // namespace
