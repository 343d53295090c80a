/*
 * Checks access with '.' to members of lists, hashes, named values and objects. The operator
 * replaces the left holder's value and extends its name by the member, so the name is the path a
 * later assignment can use. Whether a miss is undef or an error depends on the strictness and, at
 * zero, on the variable's scope. Failures differ in what they leave behind: ordinary misses keep
 * the left name, while failed object properties already carry the full path. A last test guards
 * the reuse of remembered paths.
 */
#include <gtest/gtest.h>

#include "tests/engine/values/access/access_fixture.h"

namespace {

using namespace operand;

// Its two Member overloads take either a ready holder or a variable's name and return the holder
// the operator changed.
class MemberAccessTest : public AccessTest {
 protected:
  MemberAccessTest() {
    // These two hashes differ only in the case of their key, which shows that hash members must
    // match exactly.
    Set("lower", Hash({{"b", Num(1)}}));
    Set("upper", Hash({{"B", Num(2)}}));
    Set("row", List({{"Price", Num(9.5, 1)}, {nullptr, Str("x")}}));
    Set("n", Num(3));
    Set("app::h", Hash({}));
    Set("o", Obj(1));
  }

  // left '.' member; the identifier spans [10, 14) on line 3.
  Holder Member(const Holder& left, const char* member, int token = kOtherToken) {
    // The gap between the left's end at 5 and the identifier's start at 10 lets a span show which
    // operand it came from.
    zenop::MemberAccess(*left, Identifier(member, 10, 14, 3), token, scanner_);
    return left;
  }
  // The left read from the variable, spanning [0, 5) on line 1.
  Holder Member(const char* left, const char* member, int token = kOtherToken) {
    const Holder holder = Read(left);
    // The span is set after the read and before the access, which takes its start and line from
    // here.
    holder->SetSource(0, 5, 1);
    return Member(holder, member, token);
  }
};

// The scope of app::h makes a miss an error at strictness 0, and -1 overrides that. List names
// ignore case, so "price" finds "Price", whereas "b" does not find the hash key "B".
TEST_F(MemberAccessTest, MembersOfListsHashesAndNamedValues) {
  const struct {
    const char* left;
    const char* member;
    int strictness;
    std::string shown;
    std::string name;
    std::string message;
  } cases[] = {
      {"lower", "b", 0, "number:1", "lower.b", ""},
      {"upper", "b", 0, "undef:", "upper.b", ""},  // hash keys are exact
      {"upper", "b", 1, "", "", "Variable 'upper' has no member named 'b'"},
      {"row", "price", 0, "number:9.5", "row.price", ""},  // list names without regard to case
      {"row", "nosuch", 0, "undef:", "row.nosuch", ""},
      {"n", "x", 0, "undef:", "n.x", ""},  // a named number misses
      {"n", "x", 1, "", "", "Variable 'n' has no member named 'x'"},
      {"app::h", "x", 0, "", "", "Variable 'app::h' has no member named 'x'"},  // the strict scope
      {"app::h", "x", -1, "undef:", "app::h.x", ""},
      {"missing", "x", 0, "undef:", "missing.x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + "." + c.member + " at " + std::to_string(c.strictness));
    // The left is read leniently so that "missing" brings no error of its own into the member
    // step.
    scanner_.strictness = 0;
    const Holder left = Read(c.left);
    scanner_.strictness = c.strictness;
    const Holder holder = Member(left, c.member);
    EXPECT_EQ(MessageOf(*holder), c.message);
    if (!c.message.empty()) {
      EXPECT_EQ(holder->GetName().str(), c.left) << "a failed access leaves the holder";
      continue;
    }
    EXPECT_EQ(Show(*holder), c.shown);
    EXPECT_EQ(holder->GetName().str(), c.name);
  }
}

TEST_F(MemberAccessTest, TheResultSpansFromTheLeftToTheIdentifierOnTheLeftLine) {
  const Holder holder = Member("lower", "b");
  EXPECT_EQ(holder->GetSourceStart(), 0);
  EXPECT_EQ(holder->GetSourceEnd(), 14);
  EXPECT_EQ(zenop::GetSourceLine(*holder), 1);
}

// A hash without a name is refused here, although '{ }' accepts one, and a list without a name is
// accepted.
TEST_F(MemberAccessTest, ValuesWithoutNameOrValueHaveNoMembers) {
  const struct {
    ZenItem left;
    std::string message;
  } cases[] = {
      {At(Hash({{"b", Num(1)}}), 0, 5, 1), "Datatype hash has no members for dot-access"},
      {At(Num(5), 0, 5, 1), "Datatype number has no members for dot-access"},
      {None(), "Datatype undef has no members for dot-access"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Holder holder = Member(Hold(c.left), "b");
    EXPECT_EQ(MessageOf(*holder), c.message);
    // An operand without a value is not checked for its span. For the others the error covers 5 to
    // 10, from the left's end to the identifier's start, on the identifier's line.
    if (holder->GetValue()) {  // points between the operands
      EXPECT_EQ(holder->GetSourceStart(), 5);
      EXPECT_EQ(holder->GetSourceEnd(), 10);
      EXPECT_EQ(zenop::GetSourceLine(*holder), 3);
    }
  }
  // A list without name has members.
  const Holder element = Member(Hold(At(List({{"b", Num(4)}}), 0, 5, 1)), "b");
  EXPECT_EQ(Show(*element), "number:4");
  EXPECT_EQ(element->GetName().str(), "b");
}

// With '=' ahead the member is not read: the holder shows undef although lower.b is 1, and gets
// the path and span the assignment needs.
TEST_F(MemberAccessTest, AnAssignmentAheadPreparesTheMember) {
  const Holder holder = Member("lower", "b", '=');
  EXPECT_EQ(Show(*holder), "undef:");
  EXPECT_EQ(holder->GetName().str(), "lower.b");
  EXPECT_EQ(holder->GetSourceEnd(), 14);
  EXPECT_EQ(Stored("lower.b"), "number:1") << "prepared, not changed";
}

// A failed property still gives undef under the full path, unlike a failed list or hash member,
// and its span starts at the identifier's 10 rather than the left's 0.
TEST_F(MemberAccessTest, PropertiesOfObjects) {
  const Holder found = Member("o", "a");
  EXPECT_EQ(Show(*found), "number:1");
  EXPECT_EQ(found->GetName().str(), "o.a");
  EXPECT_EQ(found->GetSourceStart(), 0);

  const struct {
    const char* property;
    std::string message;
  } failures[] = {
      {"zz", "Unknown property 'zz'"},
      {"broken", "object failed"},  // the object's GFuncExc, kept
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.property);
    const Holder holder = Member("o", c.property);
    EXPECT_EQ(MessageOf(*holder), c.message);
    EXPECT_EQ(Show(*holder), "undef:");
    EXPECT_EQ(holder->GetName().str(), std::string("o.") + c.property);
    EXPECT_EQ(holder->GetSourceStart(), 10) << "the identifier's own span";
  }

  // An item of object type with no object inside. It is given a name, so the failure comes from
  // the null object and not from a missing name.
  const refptr<ZenItemData> empty = new ZenItemData();
  empty->SetEmptyObject();
  const Holder null_object = new ZenItem(empty.get(), false);
  null_object->SetLowerName("o");
  const Holder holder = Member(null_object, "a");
  EXPECT_EQ(MessageOf(*holder), "Cannot evaluate property for null object");
  EXPECT_EQ(Show(*holder), "undef:");
}

}  // namespace

// Paths are remembered by the addresses of the names they were built from:
// a name freed and made again with other text, most likely at the same
// address, must still get its own path.
TEST_F(MemberAccessTest, NamesMadeAgainWithOtherTextGetTheirOwnPaths) {
  // Holder and name are local to the loop body and released each round, which gives the next name
  // the chance to land on the same address. In round 7 a stale path would show as "var6.m" instead
  // of "var7.m".
  for (int round = 0; round < 50; ++round) {
    const std::string text = "var" + std::to_string(round);
    const Holder holder = Hold(Num(1));
    const GStr name(text.c_str());
    holder->SetName(&name);
    Member(holder, "m");
    EXPECT_EQ(holder->GetName().str(), text + ".m");
  }
}
