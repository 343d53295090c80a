// Reading variable names: lower-casing in place or in a copy, the one-pass
// shape of a name, and where a path splits into variable and members.
#include "engine/values/scopes/variable_path.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/text/cp1252_chars.h"

namespace {

TEST(VariablePathTest, LowerViewLowersEveryByteAsTheCodePageDoes) {
  // Byte 0 is left out because it would end the C string early. Setting the byte between 'a' and
  // 'b' shows that the text on both sides of it survives.
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    const std::string text = std::string("a") + static_cast<char>(c) + "b";
    GStr storage;
    const std::string_view lowered = LowerView(text.c_str(), storage);
    EXPECT_EQ(lowered, cp1252::Lower(text).view());
    const bool upper = cp1252::IsUpper(static_cast<unsigned char>(c));
    EXPECT_EQ(ShapeOf(text.c_str()).has_upper, upper);
    // Text without upper-case letters is read in place, never copied.
    EXPECT_EQ(lowered.data() == text.c_str(), !upper);
  }
  // A null name must give an empty view and not be read through.
  GStr storage;
  EXPECT_EQ(LowerView(nullptr, storage), "");
}

TEST(VariablePathTest, ShapeFindsLengthCaseAndFirstSeparators) {
  constexpr size_t kNone = std::string_view::npos;
  const struct {
    const char* name;
    size_t length;
    bool has_upper;
    // Both positions are byte offsets from the start, or kNone when the separator is absent. In
    // "app::x.y" the colon is at 3 and the dot at 6.
    size_t first_dot;
    // The two searches don't stop each other: "..::X" has its dot at 0 and still reports the colon
    // at 2.
    size_t first_colon;
  } cases[] = {
      {nullptr, 0, false, kNone, kNone},
      {"", 0, false, kNone, kNone},
      {"total", 5, false, kNone, kNone},
      {"Total", 5, true, kNone, kNone},
      {"\xE5r", 2, false, kNone, kNone},
      {"\xC5r", 2, true, kNone, kNone},
      {"a.b.c", 5, false, 1, kNone},
      {"app::x.y", 8, false, 6, 3},
      {"..::X", 5, true, 0, 2},
      {"x:y:z", 5, false, kNone, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    const NameShape shape = ShapeOf(c.name);
    EXPECT_EQ(shape.length, c.length);
    EXPECT_EQ(shape.has_upper, c.has_upper);
    EXPECT_EQ(shape.first_dot, c.first_dot);
    EXPECT_EQ(shape.first_colon, c.first_colon);
  }
}

TEST(VariablePathTest, HeadAndMembersSplitAtTheFirstDotOfTheLoweredName) {
  // A backslash does not protect a dot: the text a\.b.c splits after the backslash into the head
  // "a\" and the members "b.c". A leading dot gives an empty head.
  const struct {
    const char* name;
    const char* head;
    const char* members;  // the raw text after the head's dot, "" for none
  } cases[] = {
      {"Order", "order", ""},
      {"ORDER.Lines.#2", "order", "lines.#2"},
      {"a\\.b.c", "a\\", "b.c"},
      {".x", "", "x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VariablePath path(c.name);
    EXPECT_EQ(path.GetHead(), c.head);
    std::string members;
    PathMember member;
    int position = path.FirstMember();
    // One step is enough, as RestFrom gives everything from the first member to the end, so
    // "ORDER.Lines.#2" gives "lines.#2". Without members NextMember returns false and the string
    // stays empty.
    if (path.NextMember(position, member)) members = path.RestFrom(member).str();
    EXPECT_EQ(members, c.members);
  }
}

}  // namespace
