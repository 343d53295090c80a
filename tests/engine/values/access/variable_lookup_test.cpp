/*
 * Checks how an identifier is turned into the variable it names, directly or through the text of
 * another variable. A lookup fills the holder with the shared value under the lower-case name and
 * keeps its span. A miss gives undef, and an error is recorded beside it when the strictness or
 * the scope asks for one. The token after the operand matters too: an assignment ahead leaves the
 * identifier unread, and an add-assignment seen in the raw text lets a miss pass.
 */
#include <gtest/gtest.h>

#include "tests/engine/values/access/access_fixture.h"

namespace {

using namespace operand;

// Variables live in a lenient default scope and the strict "app", so both outcomes of a miss can
// be produced.
class VariableLookupTest : public AccessTest {
 protected:
  VariableLookupTest() {
    Set("total", Num(42));
    Set("app::limit", Num(7));
    // The capital in the stored text shows that indirection lower-cases the name it finds.
    Set("name", Str("Total"));
    // Names a variable that is never set, in the strict scope.
    Set("app::pointer", Str("app::missing"));
    Set("number", Num(5));
  }

  Holder Indirect(const ZenItem& operand, int token = zenop::kNoLookahead) {
    // The operator works on this holder in place, so a failure leaves the operand's own value and
    // name visible.
    const Holder holder = Hold(operand);
    zenop::Indirect(*holder, token, scanner_);
    return holder;
  }
};

// A positive strictness forces an error and a negative one suppresses it. Zero leaves the choice
// to the scope. The value is undef and the name is kept in every failing case, so only the error
// tells a strict miss from a lenient one.
TEST_F(VariableLookupTest, MissesFollowTheMarkersThenTheScope) {
  const struct {
    const char* name;
    int strictness;
    std::string shown;
    std::string code;  // of the recorded error, "" for none
  } cases[] = {
      {"total", 0, "number:42", ""},
      {"app::limit", 0, "number:7", ""},
      {"missing", 0, "undef:", ""},           // "var" is lenient
      {"missing", 1, "undef:", "S041"},       // the strict marker
      {"app::missing", 0, "undef:", "S041"},  // "app" is strict
      {"app::missing", -1, "undef:", ""},     // a lenient marker (exists(), (nostrict))
      {"app::missing", 1, "undef:", "S041"},
      {"nosuch::x", 0, "undef:", "S026"},  // scope errors are recorded too
      {"a:b", 0, "undef:", "S025"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at strictness " + std::to_string(c.strictness));
    scanner_.strictness = c.strictness;
    const Holder holder = Read(c.name);
    EXPECT_EQ(Show(*holder), c.shown);
    EXPECT_EQ(CodeOf(*holder), c.code);
    EXPECT_EQ(holder->GetName().str(), c.name);
  }
}

// The value is compared by address: the holder refers to the variable's own data, not to an equal
// copy.
TEST_F(VariableLookupTest, TheHolderSharesTheValueUnderTheLowerCaseNameWithItsSpan) {
  ZenItem holder = At(Ident("x"), 4, 9, 2);
  const GStr upper("Total");  // as a name may come from elsewhere
  holder.SetName(&upper);
  zenop::LookupVariable(holder, kOtherToken, scanner_);
  EXPECT_EQ(holder.GetName().str(), "total");
  EXPECT_EQ(holder.GetValue(), Scopes().GetVariable("total", 0)->GetValue());
  EXPECT_EQ(holder.GetSourceStart(), 4);
  EXPECT_EQ(holder.GetSourceEnd(), 9);
  EXPECT_EQ(zenop::GetSourceLine(holder), 2);
}

// Reading here would replace the identifier by the value 42, and the target of the assignment
// would no longer be marked as one.
TEST_F(VariableLookupTest, AnAssignmentAheadLeavesTheIdentifierForIt) {
  const Holder holder = Read("total", '=');
  EXPECT_EQ(holder->GetType(), ZEN_IDENTIFIER);
  EXPECT_EQ(holder->GetName().str(), "total");
}

TEST_F(VariableLookupTest, WithoutRequestTheVariableIsUndefAndTheErrorSaysSo) {
  thread_.request = nullptr;
  const Holder holder = Read("total");
  EXPECT_EQ(Show(*holder), "undef:");
  EXPECT_EQ(holder->GetName().str(), "total");
  EXPECT_EQ(MessageOf(*holder), "No active request found");
}

// For $name the text "Total" is read first, then the variable total, giving 42. An operand that is
// no string keeps its value and name and gains the error, and this includes a lenient miss, which
// is undef.
TEST_F(VariableLookupTest, IndirectionReadsTheVariableTheTextNames) {
  const struct {
    ZenItem operand;
    std::string shown;
    std::string name;
    std::string message;
  } cases[] = {
      {Identifier("name"), "number:42", "total", ""},         // $name, name = 'Total'
      {Var("name", Str("Total")), "number:42", "total", ""},  // $(expression) of a variable
      {At(Str("TOTAL"), 0, 1), "number:42", "total", ""},     // $('TOTAL')
      {Identifier("number"), "number:5", "number", "Indirection must be a string!"},
      {At(Num(3), 0, 1), "number:3", "", "Indirection must be a string!"},
      {Identifier("missing"), "undef:", "missing", "Indirection must be a string!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown + " " + c.name);
    const Holder holder = Indirect(c.operand);
    EXPECT_EQ(Show(*holder), c.shown);
    EXPECT_EQ(holder->GetName().str(), c.name);
    EXPECT_EQ(MessageOf(*holder), c.message);
  }
}

// The strict miss on the first read is the error reported, not the complaint that undef is no
// string.
TEST_F(VariableLookupTest, AFailedReadOfTheNamingVariableStopsTheIndirection) {
  const Holder holder = Indirect(Identifier("app::unknown"));
  EXPECT_EQ(CodeOf(*holder), "S041");
  EXPECT_EQ(holder->GetName().str(), "app::unknown");
}

// "n += 5" reads n with the lookahead "+=" known, so a strict scope still
// fails on a missing n; "$p += 5" and "a[1] += 5" peek at the raw text and
// let the miss pass.
TEST_F(VariableLookupTest, AddAssignmentPassesAMissOnlyWhereTheTextIsPeekedAt) {
  // The text stays set for the whole test. The direct read is told its token and so fails in spite
  // of it.
  scanner_.after = " += 5";
  EXPECT_EQ(CodeOf(*Read("app::missing", kAddAssignToken)), "S041");

  // The pointer itself exists; it is the variable it names that is missing, and in a strict scope
  // that would otherwise be S041.
  const Holder indirect = Indirect(Identifier("app::pointer"));
  EXPECT_EQ(CodeOf(*indirect), "");
  EXPECT_EQ(Show(*indirect), "undef:");
  EXPECT_EQ(indirect->GetName().str(), "app::missing");

  Set("app::a", List({{nullptr, Num(1)}}));
  const Holder element = Read("app::a");
  // The list has one element, so index 1 lies just past its end and is the miss that must pass.
  zenop::ArrayIndex(*element, At(Num(1), 7, 8), zenop::kNoLookahead, scanner_);
  EXPECT_EQ(CodeOf(*element), "");
  EXPECT_EQ(element->GetName().str(), "app::a.#1");
}

}  // namespace
