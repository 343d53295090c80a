/*
 * Runs Assign and IncDec against the thread's scope stack. An assignment takes two steps: a read
 * or access given '=' leaves the target's name in the holder, then Assign checks that name, stores
 * the value through the scopes and puts value and span into the holder. Refusals are recorded in
 * the holder and read with MessageOf, while an error raised by the scope itself arrives as a
 * thrown GFatalExc pointer. Stored() looks the variable up again, so the holder and the scope are
 * checked separately.
 */
#include <gtest/gtest.h>

#include "tests/engine/values/access/access_fixture.h"

namespace {

using namespace operand;

// A scope that takes no store without raising.
class RefusingScope : public GScope {
 public:
  RefusingScope() : GScope("locked") {}
  // Returning false refuses without raising, so Assign has to supply the message "scope is not
  // modifiable" itself.
  bool SetVariable(const char*, ZenItem*, bool) override { return false; }
};

class AssignmentTest : public AccessTest {
 protected:
  // name '=' right, the name read as the parser prepares an assignment.
  Holder AssignTo(const char* name, const ZenItem& right) {
    const Holder holder = Read(name, '=');
    holder->SetSource(0, 3, 2);
    zenop::Assign(*holder, At(right, 6, 9, 3));
    return holder;
  }
};

TEST_F(AssignmentTest, AVariableTakesTheValueAndTheHolderSpansTheAssignment) {
  const Holder holder = AssignTo("x", Num(5));
  EXPECT_EQ(MessageOf(*holder), "");
  EXPECT_EQ(Stored("x"), "number:5");
  EXPECT_EQ(Show(*holder), "number:5");
  EXPECT_EQ(holder->GetName().str(), "x");
  EXPECT_EQ(holder->GetSourceStart(), 0);
  EXPECT_EQ(holder->GetSourceEnd(), 9);
  EXPECT_EQ(zenop::GetSourceLine(*holder), 2);

  // The app:: prefix sends the store past the innermost scope var to app.
  EXPECT_EQ(MessageOf(*AssignTo("app::limit", Str("a"))), "");
  EXPECT_EQ(Stored("app::limit"), "string:a");
}

TEST_F(AssignmentTest, TheStoredVariableIsAHolderOfItsOwn) {
  const Holder holder = AssignTo("x", Num(5));
  holder->SetNumber(6, 0);  // an in-place change of the expression's holder
  EXPECT_EQ(Stored("x"), "number:5");
}

TEST_F(AssignmentTest, RefusedAssignments) {
  const struct {
    ZenItem holder;
    std::string message;
  } cases[] = {
      {At(Num(5), 0, 1), "Cannot assign to non-variable number"},
      {None(), "Cannot assign to non-variable undef"},
      {Var("[*temporary object*]", Num(1)),
       "Cannot perform assignment, because the left side expression contains\n"
       "an intermediate object that no longer is available! Please assign the\n"
       "intermediate object to a variable and use that on the left side instead."},
      {Var("[*temporary object*].a", Num(1)),
       "Cannot perform assignment, because the left side expression contains\n"
       "an intermediate object that no longer is available! Please assign the\n"
       "intermediate object to a variable and use that on the left side instead."},
      {Var("a b", Undef()), "Assignment to 'a b' is not a valid variable name!"},
      {Var("7up", Undef()), "Assignment to '7up' is not a valid variable name!"},
      {Var("app::", Undef()), "Assignment to 'app::' is not a valid variable name!"},
      {Var("locked::x", Undef()), "Assignment failed - scope is not modifiable"},
  };
  // The refusing scope is now the innermost, but the last row alone gets as far as a store. The
  // others are refused for what the holder is or how it is named.
  Scopes().PushScope(new RefusingScope());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Assign records its error in the holder and the rows are const, so each pass works on a copy.
    ZenItem holder = c.holder;
    const ZenItem right = At(Num(1), 4, 5);
    zenop::Assign(holder, right);
    EXPECT_EQ(MessageOf(holder), c.message);
  }
}

TEST_F(AssignmentTest, NamesWithTheScannersLettersAreAssigned) {
  // "år" is scanned as a name, so it is assigned like one.
  EXPECT_EQ(MessageOf(*AssignTo("\xE5r", Num(1))), "");
  EXPECT_EQ(Stored("\xE5r"), "number:1");
  EXPECT_EQ(MessageOf(*AssignTo("app::\xC4pple.\xD6l", Num(2))), "");
  EXPECT_EQ(Stored("app::\xE4pple.\xF6l"), "number:2");
}

TEST_F(AssignmentTest, OnlyNamesTheScannerTakesWholeAreStored) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"_", true},       {"_x9", true},        {"X", true},         {"\xC4", true},     {"abc_DEF_123", true},
      {"x\xE9", false}, {"9", false},         {"x y", false},      {"x$", false},       {"x-1", false},
      {"a.b", true},     {"app::\xF6l", true}, {"x.", true},       {".x", false},
  };
  // Not every letter counts: byte F6 is accepted and E9 is not. A dot may end a name, as in "x.",
  // but may not begin one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Holder holder = AssignTo(c.name, Num(1));
    EXPECT_EQ(MessageOf(*holder),
              c.valid ? "" : GStr::Format("Assignment to '%s' is not a valid variable name!", c.name).str());
  }
}

// A word with an upper-case letter is stored under its lower-case name,
// one without it as it is, and the variable's holder carries that name.
TEST_F(AssignmentTest, WordsAreStoredUnderTheirLowerCaseName) {
  const struct {
    const char* name;
    const char* stored;
  } cases[] = {
      {"x", "x"},   {"X", "x"},         {"aBc_1", "abc_1"},   {"\xC4r", "\xE4r"},
      {"\xC5", "\xE5"}, {"\xD6l", "\xF6l"}, {"\xE4\xE5\xF6", "\xE4\xE5\xF6"}, {"_9", "_9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf(*AssignTo(c.name, Num(1))), "");
    const refptr<GVarNode> node = var_->FindVariable(c.stored);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetItem()->GetName().str(), c.stored);
    EXPECT_EQ(operand::Show(*node->GetItem()), "number:1");
  }
  // Eight rows give seven variables. The walk would also count a stray entry kept under an
  // original spelling such as "aBc_1".
  int count = 0;
  for (refptr<GVarNode> node = var_->FirstVariable(); node; node = var_->NextVariable()) ++count;
  EXPECT_EQ(count, 7);  // "x" and "X" are one variable
}

TEST_F(AssignmentTest, MembersAndElementsAreStoredAlongTheirPath) {
  Set("row", List({{nullptr, Num(1)}}));
  // The list holds element 0 alone, so index 1 is one past its end. Given '=', ArrayIndex prepares
  // the holder instead of reporting a miss, and Assign extends the list. Likewise order does not
  // exist before its member total is stored.
  const Holder element = Read("row");
  zenop::ArrayIndex(*element, At(Num(1), 4, 5), '=', scanner_);
  zenop::Assign(*element, At(Num(2), 8, 9));
  EXPECT_EQ(MessageOf(*element), "");
  EXPECT_EQ(Stored("row.#1"), "number:2");

  const Holder member = Read("order");
  zenop::MemberAccess(*member, Identifier("total"), '=', scanner_);
  zenop::Assign(*member, At(Num(3), 8, 9));
  EXPECT_EQ(Stored("order.total"), "number:3");
}

TEST_F(AssignmentTest, ScopeErrorsOfTheStorePassOn) {
  Scopes().PushScope(new GScope("frozen", nullptr, false, true));
  ZenItem holder = Var("frozen::x", Undef());
  const ZenItem right = At(Num(1), 4, 5);
  try {
    zenop::Assign(holder, right);
    FAIL() << "no error raised";
  } catch (GFatalExc* raised) {
    // The error is thrown as a pointer that the catcher must free, and the unique_ptr does so on
    // leaving the block.
    const std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(raised->GetError()->GetCode().str(), "S046");
  }
}

TEST_F(AssignmentTest, WithoutRequestNothingIsStored) {
  ZenItem holder = Var("x", Undef());
  // From here on Scopes() and Stored() would dereference a null request, so the test can look at
  // the holder alone.
  thread_.request = nullptr;
  zenop::Assign(holder, At(Num(1), 4, 5));
  EXPECT_EQ(MessageOf(holder), "Assignment failed - no active request found");
}

TEST_F(AssignmentTest, IncrementsAndDecrementsStoreTheirResult) {
  Set("n", Num(2.5, 1));
  Set("s", Str("abc"));
  Set("d", Date("2024-01-31 10:00:00"));
  const struct {
    const char* name;
    int step;
    std::string stored;
    std::string message;
  } cases[] = {
      {"x", 1, "number:1", ""},  // undefined
      {"y", -1, "number:-1", ""},
      {"n", 1, "number:3.5", ""},
      {"n", -1, "number:2.5", ""},
      {"d", 1, "datetime:2024-02-01 10:00:00", ""},
      {"d", -1, "datetime:2024-01-31 10:00:00", ""},
      {"s", 1, "string:abc", "Cannot increment string"},
      {"s", -1, "string:abc", "Cannot decrement string"},
  };
  // The rows build on each other: n goes from 2.5 to 3.5 and back, and d moves by one day across
  // the end of January and back. An undefined variable counts as 0, and a refused step leaves
  // "abc" stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.step > 0 ? "++" : "--"));
    const Holder holder = Read(c.name);
    holder->SetSource(2, 3, 1);
    zenop::IncDec(*holder, c.step);
    EXPECT_EQ(MessageOf(*holder), c.message);
    EXPECT_EQ(Stored(c.name), c.stored);
    if (c.message.empty()) {
      EXPECT_EQ(holder->GetSourceStart(), 2);
      EXPECT_EQ(holder->GetSourceEnd(), 3);
    }
  }
}

TEST_F(AssignmentTest, AnIncrementLeavesVariablesSharingTheValueAlone) {
  Set("n", Num(1));
  zenop::Assign(*Read("m", '='), *Read("n"));  // m = n: both share one value
  // IncDec has to give n a value of its own; adding 1 in the shared one would turn m into 2 as
  // well.
  zenop::IncDec(*Read("n"), 1);
  EXPECT_EQ(Stored("n"), "number:2");
  EXPECT_EQ(Stored("m"), "number:1");
}

TEST_F(AssignmentTest, ConstantsAreNotIncremented) {
  // A plain number has no variable name to store a result under, so IncDec refuses it, and the
  // sign of the step picks the verb in the message.
  ZenItem up = At(Num(1), 0, 1);
  EXPECT_EQ(MessageOf(zenop::IncDec(up, 1)), "Cannot increment a constant");
  ZenItem down = At(Num(1), 0, 1);
  EXPECT_EQ(MessageOf(zenop::IncDec(down, -1)), "Cannot decrement a constant");
}

}  // namespace
