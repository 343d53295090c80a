#include "engine/foundation/buffers/scratch_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(ScratchTextTest, AUseAfterAnotherGetsTheSameRoomEmpty) {
  const char* first_room = nullptr;
  {
    const ScratchText text;
    text->Append("left over", 9);
    first_room = text->c_str();
  }
  const ScratchText again;
  EXPECT_TRUE(again->IsEmpty());
  again->Append("x", 1);
  EXPECT_EQ(again->c_str(), first_room) << "the room was kept";
}

// A use inside another (an expansion that renders) must not write into the
// outer one's text.
TEST(ScratchTextTest, NestedUsesHaveTextsOfTheirOwn) {
  const ScratchText outer;
  outer->Append("outer", 5);
  {
    const ScratchText inner;
    EXPECT_TRUE(inner->IsEmpty());
    inner->Append("inner", 5);
    EXPECT_NE(&*inner, &*outer);
  }
  EXPECT_EQ(outer->str(), "outer");
  const ScratchText after_inner;
  EXPECT_TRUE(after_inner->IsEmpty());
  EXPECT_EQ(outer->str(), "outer");
}

TEST(ScratchTextTest, EachThreadHasItsOwnTexts) {
  const ScratchText here;
  here->Append("here", 4);
  std::string seen;
  std::thread([&] {
    const ScratchText there;
    seen = there->IsEmpty() ? "empty" : there->str();
    there->Append("there", 5);
  }).join();
  EXPECT_EQ(seen, "empty");
  EXPECT_EQ(here->str(), "here");
}

// A copy taken of the text keeps what it held when the buffer is lent again.
TEST(ScratchTextTest, ACopyOfTheTextOutlivesItsUse) {
  GStr kept;
  {
    const ScratchText text;
    text->Append("kept", 4);
    kept = *text;
  }
  const ScratchText again;
  again->Append("overwritten", 11);
  EXPECT_EQ(kept.str(), "kept");
}

}  // namespace
