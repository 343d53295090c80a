/*
 * Checks how an operation learns whether its result is about to be assigned to, changed in place
 * or just read. AssignmentFollows is called directly first, with a known token and then with the
 * raw text alone. After that ArrayIndex, HashIndex and Indirect run with kNoLookahead, so
 * scanner_.after has to be set before each of them. The shown value tells whether the target was
 * read, and the holder's name tells where a following assignment would store.
 */
#include <gtest/gtest.h>

#include "tests/engine/values/access/access_fixture.h"

namespace {

using namespace operand;
using zenop::AssignmentAhead;

// The scanner's text would say assignment, so the last two answers show that a known token
// overrides it. The token of "+=" gives no assignment here, although the same characters as raw
// text give kAddOrSubtractAssignment.
TEST(AssignmentFollowsTest, AKnownTokenIsAnAssignmentOnlyWhenItIsTheEqualsSign) {
  const FixedScanner scanner("= 1");  // not looked at
  EXPECT_EQ(zenop::AssignmentFollows('=', scanner), zenop::kAssignment);
  EXPECT_EQ(zenop::AssignmentFollows(kAddAssignToken, scanner), zenop::kNoAssignment);
  EXPECT_EQ(zenop::AssignmentFollows(0, scanner), zenop::kNoAssignment);
}

// Leading white space is skipped, then up to two characters count: '=' unless a second '='
// follows, or '+' or '-' with '=' directly after it. The rows "=" and "+" end where the second
// character would be.
TEST(AssignmentFollowsTest, WithoutLookaheadTheRawTextDecides) {
  const struct {
    const char* after;
    AssignmentAhead ahead;
  } cases[] = {
      {"= 1", zenop::kAssignment},
      {" \t\r\n=1", zenop::kAssignment},
      {"=", zenop::kAssignment},
      {"=> 1", zenop::kAssignment},  // a named argument's arrow counts too
      {"== 1", zenop::kNoAssignment},
      {"+= 1", zenop::kAddOrSubtractAssignment},
      {"\n-=1", zenop::kAddOrSubtractAssignment},
      {"+ = 1", zenop::kNoAssignment},
      {"*= 2", zenop::kNoAssignment},
      {"+", zenop::kNoAssignment},
      {"   ", zenop::kNoAssignment},
      {"", zenop::kNoAssignment},
  };
  for (const auto& c : cases) {
    const FixedScanner scanner(c.after);
    EXPECT_EQ(zenop::AssignmentFollows(zenop::kNoLookahead, scanner), c.ahead) << '"' << c.after << '"';
  }
}

// The operations that see no lookahead token peek at the text: "= 1"
// prepares an empty holder for the assignment, "+= 1" lets a miss pass even
// under the strict marker, "== 1" reads (and misses strictly).
class PeekingAccessTest : public AccessTest {
 protected:
  PeekingAccessTest() {
    Set("x", List({{nullptr, Num(10)}, {nullptr, Num(20)}}));
    Set("h", Hash({{"k", Str("v")}}));
    scanner_.strictness = 1;
  }

  // Read hands over ';' as a known token, while the index step gets no token and must go by the
  // text set here.
  Holder Index(const char* after, double index) {
    scanner_.after = after;
    const Holder holder = Read("x");
    zenop::ArrayIndex(*holder, At(Num(index), 2, 3), zenop::kNoLookahead, scanner_);
    return holder;
  }
  Holder Key(const char* after, const char* key) {
    scanner_.after = after;
    const Holder holder = Read("h");
    zenop::HashIndex(*holder, At(Str(key), 2, 5), zenop::kNoLookahead, scanner_);
    return holder;
  }
};

TEST_F(PeekingAccessTest, IndexesPrepareSuppressOrRead) {
  const struct {
    const char* after;
    double index;
    std::string shown;
    std::string message;
  } cases[] = {
      {"= 1", 0, "undef:", ""},  // element 0 exists but is not read
      {"= 1", 5, "undef:", ""},
      {"+= 1", 1, "number:20", ""},
      {"+= 1", 5, "undef:", ""},
      {"== 1", 1, "number:20", ""},
      {"== 1", 5, "", "Array index 5 is not valid for array 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.after) + " at " + std::to_string(c.index));
    const Holder holder = Index(c.after, c.index);
    EXPECT_EQ(MessageOf(*holder), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(Show(*holder), c.shown);
      // The holder is named by its path even when the element is missing, as with "x.#5". The cast
      // is needed because std::to_string would turn the double 5 into "5.000000".
      EXPECT_EQ(holder->GetName().str(), "x.#" + std::to_string(static_cast<int>(c.index)));
    }
  }
}

TEST_F(PeekingAccessTest, KeysPrepareSuppressOrRead) {
  const struct {
    const char* after;
    const char* key;
    std::string shown;
    std::string message;
  } cases[] = {
      {"= 1", "k", "undef:", ""},
      {"+= 1", "k", "string:v", ""},
      {"-= 1", "q", "undef:", ""},
      {"== 1", "k", "string:v", ""},
      {"== 1", "q", "", "Hash 'h' has no item named 'q'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.after) + " at " + c.key);
    const Holder holder = Key(c.after, c.key);
    EXPECT_EQ(MessageOf(*holder), c.message);
    if (c.message.empty()) {
      EXPECT_EQ(Show(*holder), c.shown);
      EXPECT_EQ(holder->GetName().str(), std::string("h.") + c.key);
    }
  }
}

TEST_F(PeekingAccessTest, AnIndirectionPreparesOrReads) {
  Set("name", Str("Total"));
  Set("total", Num(42));
  const struct {
    const char* after;
    std::string shown;
  } cases[] = {
      {"= 1", "string:Total"},  // left for the assignment, named "total"
      {"+= 1", "number:42"},
      {"== 1", "number:42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    scanner_.after = c.after;
    // The holder carries the bare identifier, not a value from Read. Indirect looks up name
    // itself, finds "Total" and names the holder total in lower case.
    const Holder holder = Hold(Identifier("name"));
    zenop::Indirect(*holder, zenop::kNoLookahead, scanner_);
    EXPECT_EQ(Show(*holder), c.shown);
    EXPECT_EQ(holder->GetName().str(), "total");
    EXPECT_EQ(CodeOf(*holder), "");
  }
}

}  // namespace
