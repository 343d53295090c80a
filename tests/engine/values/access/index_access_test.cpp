/*
 * Checks element access with '[ ]' on lists and '{ }' on hashes. Both operators rewrite the left
 * holder in place with the element's value, its path as name and a span over both operands. A miss
 * is undef when lenient and an error when the strictness or the variable's scope demands it, and
 * the path is kept either way only if the access went through. Hash access can also write: an
 * undefined variable is stored as a hash before its entry is looked up. Tables of cases cover the
 * values, and separate tests cover spans, unnamed operands and storage.
 */
#include <gtest/gtest.h>

#include "tests/engine/values/access/access_fixture.h"

namespace {

using namespace operand;

// One access and its outcome. The strictness applies to the index step alone, as the left variable
// is read leniently before it. A message may come together with a shown value, as when a list is
// indexed with a bool.
struct IndexCase {
  const char* left;
  ZenItem index;
  int strictness;
  std::string shown;  // "" when the access fails and leaves the holder
  std::string name;
  std::string message;
};

// Sets up one variable of each kind and wraps the two operators so that they return the holder
// they changed.
class IndexAccessTest : public AccessTest {
 protected:
  IndexAccessTest() {
    // The mixed case of "Second" shows that list names are matched without regard to case.
    Set("x", List({{nullptr, Num(10)}, {"Second", Num(20)}}));
    // "Key" keeps its capital in storage, which puts it out of reach of a lower-cased lookup, and
    // "a.b" contains the separator used in paths.
    Set("h", Hash({{"k", Str("v")}, {"Key", Str("K")}, {"a.b", Num(1)}}));
    Set("n", Num(3));
    // This scope turns a miss into an error even at strictness 0.
    Set("app::y", List({}));
  }

  // The variable read, spanning [0, 1) on line 1.
  Holder Left(const char* name) {
    const Holder holder = Read(name);
    // Set after the read, so the expected spans do not depend on what reading gives the holder.
    holder->SetSource(0, 1, 1);
    return holder;
  }
  // left '[' index ']' and left '{' key '}', the index on line 4.
  Holder Index(const Holder& left, const ZenItem& index, int token = zenop::kNoLookahead) {
    // The index ends at 5 and a key at 7, so a span shows which operand it was taken from. The
    // left holder itself is changed, and its former name and value are gone after a success.
    zenop::ArrayIndex(*left, At(index, 2, 5, 4), token, scanner_);
    return left;
  }
  Holder Key(const Holder& left, const ZenItem& key, int token = zenop::kNoLookahead) {
    zenop::HashIndex(*left, At(key, 2, 7, 4), token, scanner_);
    return left;
  }

  // Reads each case's left variable leniently, then indexes it with '{ }'
  // (`by_key`) or '[ ]' at the case's strictness.
  template <size_t N>
  void CheckCases(const IndexCase (&cases)[N], bool by_key) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.left) + " at " + Show(c.index) + ", strictness " + std::to_string(c.strictness));
      // Reading at the case's own strictness would already record an error for "missing" and hide
      // what the index step does.
      scanner_.strictness = 0;
      const Holder left = Left(c.left);
      scanner_.strictness = c.strictness;
      const Holder holder = by_key ? Key(left, c.index) : Index(left, c.index);
      EXPECT_EQ(MessageOf(*holder), c.message);
      // After a failure the name is checked but not the value; both are checked after a success.
      if (c.shown.empty()) {
        EXPECT_EQ(holder->GetName().str(), c.left) << "a failed access leaves the holder";
        continue;
      }
      EXPECT_EQ(Show(*holder), c.shown);
      EXPECT_EQ(holder->GetName().str(), c.name);
    }
  }
};

// For 1.9 the index becomes 1, giving 20 under the path "x.#1". Numbers enter the path after '#',
// names in lower case, so "SECOND" ends as "x.second". A bool is reported yet still yields undef
// under the unchanged name.
TEST_F(IndexAccessTest, ListElementsByNumberAndByName) {
  const IndexCase cases[] = {
      {"x", Num(1), 0, "number:20", "x.#1", ""},
      {"x", Num(1.9, 1), 0, "number:20", "x.#1", ""},  // truncated toward zero
      {"x", Num(2), 0, "undef:", "x.#2", ""},
      {"x", Num(-1), 0, "undef:", "x.#-1", ""},
      {"x", Num(2), 1, "", "", "Array index 2 is not valid for array 'x'"},
      {"x", Num(-1), 1, "", "", "Array index -1 is not valid for array 'x'"},
      {"app::y", Num(0), 0, "", "", "Array index 0 is not valid for array 'app::y'"},
      {"x", Str("SECOND"), 0, "number:20", "x.second", ""},
      {"x", Str("third"), 0, "undef:", "x.third", ""},
      {"x", Str("third"), 1, "", "", "Array 'x' has no member named 'third'"},
      {"x", Str("a.b#c\\d"), 0, "undef:", "x.a\\.b\\#c\\\\d", ""},  // escaped in the path
      {"x", Bool(true), 0, "undef:", "x", "Cannot index list with bool"},
      {"n", Num(0), 0, "undef:", "n.#0", ""},  // a named value that is no list
      {"n", Num(0), 1, "", "", "Variable 'n' is not an array"},
      {"missing", Num(0), 0, "undef:", "missing.#0", ""},
      {"h", Num(0), 0, "", "", "Hash cannot be accessed with array syntax"},
  };
  CheckCases(cases, false);
}

// The line is the index's 4, not the left operand's 1.
TEST_F(IndexAccessTest, AnElementSpansFromTheLeftToTheIndexOnTheIndexLine) {
  const Holder holder = Index(Left("x"), Num(0));
  EXPECT_EQ(holder->GetSourceStart(), 0);
  EXPECT_EQ(holder->GetSourceEnd(), 5);
  EXPECT_EQ(zenop::GetSourceLine(*holder), 4);
}

// A number needs a name to be indexed, while a list does not. Without a name the path is only "#0"
// and the strict message leaves the array's name out.
TEST_F(IndexAccessTest, OnlyNamedValuesAndListsTakeAnIndex) {
  const Holder constant = Index(Hold(At(Num(5), 0, 1, 1)), Num(0));
  EXPECT_EQ(MessageOf(*constant), "Datatype number has no members for array-operation");
  // The left ends at 1 and the index starts at 2, so the error marks the gap where the operator
  // stands.
  EXPECT_EQ(constant->GetSourceStart(), 1) << "points between the operands";
  EXPECT_EQ(constant->GetSourceEnd(), 2);
  EXPECT_EQ(MessageOf(*Index(Hold(None()), Num(0))), "Datatype undef has no members for array-operation");

  const Holder literal = Index(Hold(At(List({{nullptr, Str("a")}}), 0, 1)), Num(0));
  EXPECT_EQ(Show(*literal), "string:a");
  EXPECT_EQ(literal->GetName().str(), "#0");
  scanner_.strictness = 0;
  EXPECT_EQ(MessageOf(*Index(Hold(At(List({}), 0, 1)), Num(3))), "") << "a list without name misses leniently";
  scanner_.strictness = 1;
  EXPECT_EQ(MessageOf(*Index(Hold(At(List({}), 0, 1)), Num(3))), "Array index 3 is not valid");
}

// Lower-casing affects the lookup and the path, but the strict message repeats the key as written.
// A number as key is reported while the holder still moves on to undef at "h.1".
TEST_F(IndexAccessTest, HashEntriesByLowerCaseKey) {
  const IndexCase cases[] = {
      {"h", Str("k"), 0, "string:v", "h.k", ""},
      {"h", Str("K"), 0, "string:v", "h.k", ""},    // the key is lower-cased
      {"h", Str("Key"), 0, "undef:", "h.key", ""},  // so "Key" cannot be reached
      {"h", Str("Key"), 1, "", "", "Hash 'h' has no item named 'Key'"},
      {"h", Str("a.b"), 0, "number:1", "h.a\\.b", ""},  // found by the key, escaped in the path
      {"h", Num(1), 0, "undef:", "h.1", "Cannot index hash with number"},
      {"x", Str("k"), 0, "", "", "Datatype list cannot be accessed with hash syntax"},
      {"n", Str("k"), 0, "", "", "Datatype number cannot be accessed with hash syntax"},
  };
  CheckCases(cases, true);
}

// Same rule as for an index: start from the left, end and line from the key.
TEST_F(IndexAccessTest, AnEntrySpansFromTheLeftToTheKeyOnTheKeyLine) {
  const Holder holder = Key(Left("h"), Str("k"));
  EXPECT_EQ(holder->GetSourceStart(), 0);
  EXPECT_EQ(holder->GetSourceEnd(), 7);
  EXPECT_EQ(zenop::GetSourceLine(*holder), 4);
}

TEST_F(IndexAccessTest, AnUndefinedVariableBecomesAHashWhenIndexed) {
  // h2{'k'} = 5: the variable is created as a hash, then its entry assigned.
  const Holder element = Key(Left("h2"), Str("k"), '=');
  EXPECT_EQ(Stored("h2"), "hash{}");
  EXPECT_EQ(element->GetName().str(), "h2.k");
  zenop::Assign(*element, At(Num(5), 10, 11));
  EXPECT_EQ(MessageOf(*element), "");
  EXPECT_EQ(Stored("h2"), "hash{k => (number)5}");

  // Even a read creates it.
  const Holder read = Key(Left("h3"), Str("k"));
  EXPECT_EQ(Show(*read), "undef:");
  EXPECT_EQ(Stored("h3"), "hash{}");

  // A hash without name is indexed without being stored.
  const Holder literal = Key(Hold(At(Hash({{"k", Num(1)}}), 0, 1)), Str("k"));
  EXPECT_EQ(Show(*literal), "number:1");
  EXPECT_EQ(literal->GetName().str(), "k");
}

// Without a request the new hash has nowhere to go. The access must end there, with the holder
// still named "h5" and not "h5.k".
TEST_F(IndexAccessTest, AHashThatCannotBeStoredStopsTheAccess) {
  thread_.request = nullptr;
  const Holder holder = Key(Hold(At(Var("h5", Undef()), 0, 1)), Str("k"));
  EXPECT_EQ(MessageOf(*holder), "Assignment failed - no active request found");
  EXPECT_EQ(holder->GetName().str(), "h5");
}

}  // namespace
