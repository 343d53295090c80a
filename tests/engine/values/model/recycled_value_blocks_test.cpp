// Values, holders and hash nodes come from their thread's recycled blocks:
// one freed is the next one made.
#include <gtest/gtest.h>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_item_data.h"

namespace {

// The first object is deleted before the second is made, so equal addresses mean the second took
// over the freed block. The callable must return an object made by plain new, since both are
// deleted here.
template <class Make>
void ExpectFreedBlockIsTakenNext(Make make) {
  const auto* first = make();
  const void* block = first;
  delete first;
  const auto* second = make();
  EXPECT_EQ(static_cast<const void*>(second), block);
  delete second;
}

TEST(RecycledValueBlocksTest, AFreedValueHolderOrNodeIsTheNextOneMade) {
#if defined(__SANITIZE_ADDRESS__)
  // The skip returns from the test body, so the address checks below do not run in such a build.
  GTEST_SKIP() << "every block goes straight to the sanitizer's heap";
#endif
  ExpectFreedBlockIsTakenNext([] { return new ZenItemData(2.5, 1); });
  ExpectFreedBlockIsTakenNext([] { return new ZenItem("a text longer than the value's own room", -1); });
  ExpectFreedBlockIsTakenNext([] { return new GVarNode(GStr("name"), nullptr); });
}

TEST(RecycledValueBlocksTest, ARecycledBlockStartsAsANewValue) {
  refptr<ZenItem> first = new ZenItem("short");
  const GStr name("kept?");
  first->SetName(&name);
  // Dropping the only reference frees the holder, whose block the next one can take with the old
  // name and text still in memory. The constructor must reset them.
  first = nullptr;
  const refptr<ZenItem> second = new ZenItem();
  EXPECT_FALSE(second->HasName());
  EXPECT_EQ(second->GetType(), ZEN_UNDEF);
}

}  // namespace
