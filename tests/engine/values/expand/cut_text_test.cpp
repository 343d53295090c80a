// A text cut into its references once expands as the text itself does, on
// every expansion: the same bytes, the same error raised at the same point,
// and every reference before it run.
#include "engine/values/expand/cut_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/expand/reference_expansion.h"
#include "tests/engine/values/expr/expr_fixture.h"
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
