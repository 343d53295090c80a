/*
 * Exercises ZenList, a growing array of ZenItem holders that can be found by index or by name. An
 * added element is a new holder that shares the value of the one passed in and takes its name from
 * the separate argument, lower-cased. The tests follow the slots as they grow, the naming rules
 * through both ways of appending, and the index limits of the editing calls.
 */
#include "engine/values/model/zen_list.h"

#include <gtest/gtest.h>

#include "engine/values/model/zen_item.h"

namespace {

TEST(ZenList, GrowsFromSixteenSlotsByDoubling) {
  ZenList list;
  EXPECT_EQ(list.GetCapacity(), 0);
  const ZenItem element(1.0, 0);
  list.Append(&element, nullptr);
  EXPECT_EQ(list.GetCapacity(), 16);
  // Fifteen more elements fill the 16 slots exactly, so the capacity must not move until the next
  // one arrives.
  for (int i = 1; i < 16; ++i) list.Append(&element, nullptr);
  EXPECT_EQ(list.GetCapacity(), 16);
  list.Append(&element, nullptr);
  EXPECT_EQ(list.GetCount(), 17);
  EXPECT_EQ(list.GetCapacity(), 32);
  // The request is rounded up by doubling: 32 becomes 64 and then 128, the first size that holds
  // 100.
  list.Reserve(100);
  EXPECT_EQ(list.GetCapacity(), 128);
  list.Reserve(5);  // below the count: nothing
  EXPECT_EQ(list.GetCapacity(), 128);
}

TEST(ZenList, ElementsAreNewHoldersWithLowerCaseNames) {
  ZenList list;
  ZenItem element(5.0, 0);
  element.SetLowerName("ignored");
  // The name "ignored" on the element passed in plays no part; the stored holder is called after
  // the argument alone.
  list.Append(&element, "Count");
  const refptr<ZenItem> stored = list.GetItem(0);
  EXPECT_NE(stored.get(), &element);
  EXPECT_EQ(stored->GetValue(), element.GetValue());
  EXPECT_EQ(stored->GetName(), "count");
  EXPECT_EQ(list.FindByName("COUNT"), 0);
  // Lowering works on single-byte letters beyond ASCII too, C4 to E4, and the search lowers its
  // argument in the same way.
  list.Append(&element, "\xC4rger");  // Ärger
  EXPECT_EQ(list.GetItem(1)->GetName(), "\xE4rger");
  EXPECT_EQ(list.FindByName("\xC4RGER"), 1);
  // A null element is still stored, as a holder without value, so it takes up an index and is
  // counted.
  list.Append(nullptr, nullptr);
  EXPECT_EQ(list.GetItem(2)->GetValue(), nullptr);
  EXPECT_EQ(list.FindByName(""), 2) << "an element without name counts as the empty name";
  EXPECT_EQ(list.FindByName(nullptr), 2);
  EXPECT_EQ(list.FindByName("none"), -1);
}

TEST(ZenList, ANameHeldAsTextGivesTheSameElementAsItsCharacters) {
  // Either way the element's name is the lowered text up to its first NUL.
  const GStr names[] = {"count", "Count", "\xC4rger", "\xE4rger", "a.b[1]", "", GStr("a\0B", 3), GStr("\0", 1)};
  const ZenItem element(5.0, 0);
  for (const GStr& name : names) {
    ZenList by_text;
    ZenList by_characters;
    // One call takes the value and a GStr, the other a holder and plain characters. The second way
    // ends at the first NUL by nature, so the first has to cut the text there as well.
    by_text.Append(element.GetValue(), name);
    by_characters.Append(&element, name.c_str());
    const refptr<ZenItem> stored = by_text.GetItem(0);
    const refptr<ZenItem> expected = by_characters.GetItem(0);
    EXPECT_EQ(stored->GetName(), expected->GetName()) << name.c_str();
    // The length is compared too, because characters left over after a NUL would not show when the
    // name is read as a C string.
    EXPECT_EQ(stored->GetName().GetLength(), expected->GetName().GetLength()) << name.c_str();
    EXPECT_EQ(stored->HasName(), expected->HasName()) << name.c_str();
    EXPECT_EQ(stored->GetValue(), element.GetValue());
    // A holder named as that element, whatever its name was.
    ZenItem named(5.0, 0);
    const GStr old("old");
    named.SetName(&old);
    // The holder already has a name, which must be replaced just as if the holder were a new
    // element of a list.
    ZenList::NameAsElement(named, name);
    EXPECT_EQ(named.GetName(), expected->GetName()) << name.c_str();
    EXPECT_EQ(named.GetName().GetLength(), expected->GetName().GetLength()) << name.c_str();
    EXPECT_EQ(named.HasName(), expected->HasName()) << name.c_str();
    // An element's name as it is exactly when the element keeps the text.
    const bool kept = expected->HasName() && expected->GetName().view() == name.view();
    // "count" is kept as it is. "Count" is not, since it is lowered, and neither is the
    // three-character text with a NUL inside, since only "a" remains of it.
    EXPECT_EQ(ZenList::IsElementName(name), kept) << name.c_str();
  }
  ZenList list;
  list.Append(static_cast<ZenItemData*>(nullptr), GStr("x"));
  EXPECT_EQ(list.GetItem(0)->GetValue(), nullptr);
  EXPECT_EQ(list.FindByName("X"), 0);
}

TEST(ZenList, InsertSetRemoveAndIndexOf) {
  ZenList list;
  const ZenItem a("a"), b("b"), c("c");
  list.Append(&a, nullptr);
  list.Append(&c, nullptr);
  EXPECT_TRUE(list.Insert(1, &b, nullptr));
  // The list is now a, b, c, a. Insert accepts an index equal to the count, while SetItem below
  // refuses it because there is no element to replace.
  EXPECT_TRUE(list.Insert(3, &a, "end"));  // at the count: appends
  EXPECT_FALSE(list.Insert(5, &a, nullptr));
  EXPECT_FALSE(list.Insert(-1, &a, nullptr));
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_STREQ(list.GetItem(1)->GetString(), "b");
  EXPECT_STREQ(list.GetItem(3)->GetString(), "a");

  EXPECT_TRUE(list.SetItem(0, &c, "Z"));
  EXPECT_FALSE(list.SetItem(4, &c, nullptr));
  EXPECT_EQ(list.GetItem(0)->GetName(), "z");
  // After SetItem the list is c, b, c, a, so c occurs twice and the first index is the answer.
  EXPECT_EQ(list.IndexOf(c), 0);
  EXPECT_EQ(list.IndexOf(b), 1);
  EXPECT_EQ(list.IndexOf(ZenItem("x")), -1);

  EXPECT_TRUE(list.RemoveItem(0));
  // Three elements are left after the removal, so index 3 is now just past the end. Both removal
  // and lookup must refuse it without touching the list.
  EXPECT_FALSE(list.RemoveItem(3));
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_STREQ(list.GetItem(0)->GetString(), "b");
  EXPECT_EQ(list.GetItem(3), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
}

}  // namespace
