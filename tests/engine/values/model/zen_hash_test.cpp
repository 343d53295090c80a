/*
 * Drives the hash through its own calls: nodes enter by Set or NodeOf, are looked up by exact key,
 * and leave by Remove, RemoveValue or Clear. The hash remembers the order of insertion and holds
 * one cursor for walking it, which removals and replacements end. A change stamp tells callers
 * that the entries are no longer the same. ReleaseHolders is a lighter way to empty it, keeping
 * keys and nodes for another use.
 */
#include "engine/values/model/zen_hash.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/values/model/zen_item.h"
#include "tests/fakes/fake_zen_obj.h"

namespace {

// Each node gets a holder of its own, so the reference counts checked below are not disturbed by
// other nodes.
refptr<GVarNode> Node(const char* key, double value) { return new GVarNode(GStr(key), new ZenItem(value, 0)); }

std::vector<std::string> Keys(const ZenHash& hash) {
  std::vector<std::string> keys;
  // The nodes are visited in walking order, so the vector shows the order as well as the keys.
  hash.ForEach([&keys](const GVarNode& node) { keys.push_back(node.GetName().str()); });
  return keys;
}

TEST(ZenHash, BucketsGrowByEightThenByTwo) {
  ZenHash hash;
  EXPECT_EQ(hash.GetBucketCount(), 8);
  struct Step {
    int entries, buckets;
  };
  // The count runs on across the steps, so a single hash grows through all sizes.
  int added = 0;
  // Growth comes with the first entry beyond the bucket count: the 9th makes 64 of 8, the 65th
  // makes 512, and the 513th only doubles to 1024.
  for (const Step step : {Step{8, 8}, Step{9, 64}, Step{64, 64}, Step{65, 512}, Step{512, 512}, Step{513, 1024}}) {
    for (; added < step.entries; ++added) hash.Set(Node(std::to_string(added).c_str(), added));
    EXPECT_EQ(hash.GetCount(), step.entries);
    EXPECT_EQ(hash.GetBucketCount(), step.buckets) << step.entries << " entries";
  }
  // Keys stored before a growth must still be found after it.
  for (int i = 0; i < 513; ++i) ASSERT_NE(hash.Find(std::to_string(i)), nullptr) << i;
}

TEST(ZenHash, KeysMatchExactly) {
  ZenHash hash;
  hash.Set(Node("Key", 1));
  hash.Set(Node("key", 2));
  // The empty text is a key like others.
  hash.Set(Node("", 3));
  EXPECT_EQ(hash.GetCount(), 3);
  EXPECT_EQ(hash.Get("Key")->GetItem()->GetNumber(), 1);
  EXPECT_EQ(hash.Get("key")->GetItem()->GetNumber(), 2);
  EXPECT_EQ(hash.Get("")->GetItem()->GetNumber(), 3);
  EXPECT_EQ(hash.Get("KEY"), nullptr);
  // Bytes from 0x80 up hash as signed chars; they must still be found.
  hash.Set(Node("\xE4\xF6\xFC", 4));
  EXPECT_EQ(hash.Find("\xE4\xF6\xFC")->GetItem()->GetNumber(), 4);
}

TEST(ZenHash, SetReplacesRemoveDropsAndTheOrderIsKept) {
  ZenHash hash;
  for (const char* key : {"a", "b", "c", "d"}) hash.Set(Node(key, 1));
  // Replacing drops the old node and appends the new one, so b moves to the end while the count
  // stays 4.
  hash.Set(Node("b", 2));
  EXPECT_EQ(hash.GetCount(), 4);
  EXPECT_EQ((Keys(hash)), (std::vector<std::string>{"a", "c", "d", "b"}));
  EXPECT_TRUE(hash.Remove("c"));
  EXPECT_FALSE(hash.Remove("c"));
  EXPECT_EQ((Keys(hash)), (std::vector<std::string>{"a", "d", "b"}));
  // The entry is found by equality with a fresh holder, not by identity; once the only 2 is gone
  // the second call finds nothing.
  EXPECT_TRUE(hash.RemoveValue(ZenItem(2.0, 0)));
  EXPECT_FALSE(hash.RemoveValue(ZenItem(2.0, 0)));
  EXPECT_EQ((Keys(hash)), (std::vector<std::string>{"a", "d"}));
  EXPECT_TRUE(hash.RemoveValue(ZenItem(1.0, 0)));  // the first in walking order
  EXPECT_EQ((Keys(hash)), (std::vector<std::string>{"d"}));
}

// Clearing empties the hash at once (a new stamp, no walk under way) and
// lets go of the values; the hash takes new entries as a fresh one does.
TEST(ZenHash, ClearEmptiesReleasesAndTakesNewEntries) {
  ZenHash hash;
  for (int i = 0; i < 20; ++i) hash.Set(Node(std::to_string(i).c_str(), i));
  const refptr<ZenItem> kept = hash.Find("3")->GetItem();
  // One reference is kept here and one is the hash's own.
  ASSERT_EQ(kept->RefCount(), 2);
  // A walk is started so that Clear has one to end.
  ASSERT_NE(hash.First(), nullptr);
  const uint64_t stamp = hash.GetChangeStamp();

  hash.Clear();
  EXPECT_EQ(hash.GetCount(), 0);
  EXPECT_TRUE(Keys(hash).empty());
  EXPECT_EQ(hash.Find("3"), nullptr);
  EXPECT_FALSE(hash.IsWalking());
  EXPECT_NE(hash.GetChangeStamp(), stamp);
  EXPECT_EQ(kept->RefCount(), 1) << "the hash let go of the value";

  hash.Set(Node("3", 30));
  hash.Set(Node("a", 1));
  EXPECT_EQ((Keys(hash)), (std::vector<std::string>{"3", "a"}));
  EXPECT_EQ(hash.Find("3")->GetItem()->GetNumber(), 30);
  EXPECT_TRUE(hash.Remove("3"));
  EXPECT_EQ(hash.GetCount(), 1);
}

// ReleaseHolders lets go of the values and keeps the keys, in order, with
// their nodes, which KeptNode hands out while only the hash holds them; a
// hash that lost an entry is cleared instead.
TEST(ZenHash, ReleaseHoldersKeepsTheKeysInTheirOrder) {
  ZenHash hash;
  for (const char* key : {"b", "a", "c"}) hash.Set(Node(key, 1));
  const refptr<ZenItem> value = hash.Find("a")->GetItem();
  // A raw pointer adds no reference, so KeptNode can still hand this node out later.
  const GVarNode* a = hash.Find("a");
  ASSERT_NE(hash.First(), nullptr);
  const uint64_t stamp = hash.GetChangeStamp();

  hash.ReleaseHolders();
  EXPECT_EQ(value->RefCount(), 1) << "the hash let go of the value";
  EXPECT_EQ((Keys(hash)), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(hash.Find("a"), a);
  EXPECT_EQ(hash.Find("a")->GetItem(), nullptr);
  EXPECT_FALSE(hash.IsWalking());
  EXPECT_NE(hash.GetChangeStamp(), stamp);
  // The index counts in insertion order from 0, so 1 is a; 3 lies past the last of the three keys.
  EXPECT_EQ(hash.KeptNode(1), a);
  EXPECT_EQ(hash.KeptNode(3), nullptr);
  {
    // Get returns a counted reference, unlike Find. The inner block ends it before the checks that
    // follow.
    const refptr<GVarNode> held = hash.Get("a");
    EXPECT_EQ(hash.KeptNode(1), nullptr) << "a node held elsewhere is not handed out";
  }
  EXPECT_EQ(&hash.NodeOf("a", nullptr), a) << "lookups find the kept node";

  ASSERT_TRUE(hash.Remove("b"));
  // After a removal the kept positions no longer hold, so no node is handed out even though a and
  // c remain.
  EXPECT_EQ(hash.KeptNode(0), nullptr);
  hash.ReleaseHolders();
  EXPECT_EQ(hash.GetCount(), 0) << "a hash that lost an entry starts from nothing";
}

// An object that stores an entry in a hash when it goes.
class StoresWhenGone : public FakeZenObj {
 public:
  explicit StoresWhenGone(ZenHash& hash) : FakeZenObj(1), hash_(hash) {}
  // Runs while the hash is letting go of the holder, so Set is entered in the middle of
  // ReleaseHolders. The hash is held by reference and must still be alive then.
  ~StoresWhenGone() override { hash_.Set(Node("late", 1)); }

 private:
  ZenHash& hash_;
};

TEST(ZenHash, ReleaseHoldersClearsAHashThatAValueChanges) {
  ZenHash hash;
  hash.Set(Node("a", 1));
  hash.Set(new GVarNode(GStr("object"), new ZenItem(new ZenItemData(new StoresWhenGone(hash)), false)));
  hash.Set(Node("c", 3));
  // Releasing the second entry destroys the object, which stores "late". The hash must notice the
  // change and drop everything, the new entry included.
  hash.ReleaseHolders();
  EXPECT_EQ(hash.GetCount(), 0) << "the keys kept would no longer be the ones stored";
}

// NodeOf finds a key's node or adds one without holder, named by the text
// given (shared) or by a copy of the key; only an addition is a change.
TEST(ZenHash, NodeOfFindsOrAddsWithoutHolder) {
  ZenHash hash;
  hash.Set(Node("a", 1));
  const uint64_t stamp = hash.GetChangeStamp();
  EXPECT_EQ(hash.NodeOf("a", nullptr).GetItem()->GetNumber(), 1);
  // Finding an existing key is no change, so the stamp stays the same.
  EXPECT_EQ(hash.GetChangeStamp(), stamp);

  const GStr name("b");
  GVarNode& added = hash.NodeOf(name.view(), &name);
  EXPECT_EQ(added.GetItem(), nullptr);
  // Equal pointers, not just equal texts, show that no copy was made.
  EXPECT_EQ(added.GetName().c_str(), name.c_str()) << "the text given is shared";
  EXPECT_NE(hash.GetChangeStamp(), stamp);
  EXPECT_EQ(&hash.NodeOf("b", nullptr), &added);
  EXPECT_EQ(hash.NodeOf("c", nullptr).GetName(), GStr("c"));
  EXPECT_EQ((Keys(hash)), (std::vector<std::string>{"a", "b", "c"}));
  // With a, b and c this makes 23 entries, more than the first 8 buckets hold.
  for (int i = 0; i < 20; ++i) hash.NodeOf(std::to_string(i), nullptr);
  EXPECT_EQ(hash.GetBucketCount(), 64) << "additions grow the buckets as Set does";
  EXPECT_EQ(&hash.NodeOf("b", nullptr), hash.Find("b"));
}

TEST(ZenHash, ManyRemovalsKeepEveryOtherEntryReachable) {
  ZenHash hash;
  for (int i = 0; i < 1000; ++i) hash.Set(Node(std::to_string(i).c_str(), i));
  // This takes out 334 of the 1000 keys, spread over the buckets; putting them back with negated
  // numbers tells a new entry from a stale one.
  for (int i = 0; i < 1000; i += 3) ASSERT_TRUE(hash.Remove(std::to_string(i)));
  for (int i = 0; i < 1000; i += 3) hash.Set(Node(std::to_string(i).c_str(), -i));
  for (int i = 0; i < 1000; ++i) {
    const GVarNode* node = hash.Find(std::to_string(i));
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(node->GetItem()->GetNumber(), i % 3 == 0 ? -i : i);
  }
  EXPECT_EQ(hash.GetCount(), 1000);
  EXPECT_EQ(hash.GetBucketCount(), 1024);
}

TEST(ZenHash, TheCursorWalksOnceAndEndsOnRemoval) {
  ZenHash hash;
  EXPECT_EQ(hash.Next(), nullptr) << "no walk started";
  EXPECT_EQ(hash.First(), nullptr) << "empty";
  for (const char* key : {"x", "y", "z"}) hash.Set(Node(key, 1));
  EXPECT_EQ(hash.Next(), nullptr) << "no walk started";
  EXPECT_EQ(hash.First()->GetName(), "x");
  EXPECT_EQ(hash.Next()->GetName(), "y");
  EXPECT_EQ(hash.Next()->GetName(), "z");
  EXPECT_EQ(hash.Next(), nullptr);
  // The end is stable: asking again neither starts over nor fails.
  EXPECT_EQ(hash.Next(), nullptr);

  EXPECT_EQ(hash.First()->GetName(), "x");
  hash.Set(Node("new", 1));  // adding a key keeps the walk
  EXPECT_EQ(hash.Next()->GetName(), "y");
  hash.Remove("z");
  // The key "new" still lies ahead, so the null means the walk was ended and did not simply run
  // out.
  EXPECT_EQ(hash.Next(), nullptr) << "removal ends the walk";
  EXPECT_EQ(hash.First()->GetName(), "x");
  // Replacing removes the old node, the very one the cursor stands on.
  hash.Set(Node("x", 2));
  EXPECT_EQ(hash.Next(), nullptr) << "replacing ends the walk";
}

TEST(ZenHash, SizingAndEntryLimitsRaiseLengthErrors) {
  ZenHash hash;
  hash.Reserve(9);
  // A reservation rounds 9 up to the next power of two, whereas growth by adding a 9th entry goes
  // to 64.
  EXPECT_EQ(hash.GetBucketCount(), 16);
  hash.Reserve(4);
  EXPECT_EQ(hash.GetBucketCount(), 16) << "never fewer";
  try {
    hash.Reserve(ZenHash::kMaxBuckets + 1);
    ADD_FAILURE();
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "invalid hash bucket count");
  }
  // The limit itself is still allowed. It is checked through a free function, so no hash of that
  // size has to be built.
  EXPECT_NO_THROW(CheckHashEntryCount(ZenHash::kMaxEntries));
  try {
    CheckHashEntryCount(ZenHash::kMaxEntries + 1);
    ADD_FAILURE();
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "list<T> too long");
  }
}

TEST(ZenHash, ACopyHasNewNodesAndHolders) {
  ZenHash hash;
  refptr<ZenItem> holder = new ZenItem(1.0, 0);
  holder->SetLowerName("own");
  hash.Set(new GVarNode(GStr("k"), holder.get()));
  hash.Set(new GVarNode(GStr("none"), nullptr));
  const ZenHash copy(hash);
  EXPECT_EQ(copy.GetBucketCount(), 8);
  EXPECT_NE(copy.Find("k"), hash.Find("k"));
  // Nodes and holders are new, so renaming or replacing in one hash leaves the other alone, while
  // the value inside stays shared.
  EXPECT_NE(copy.Find("k")->GetItem().get(), holder.get());
  EXPECT_EQ(copy.Find("k")->GetItem()->GetValue(), holder->GetValue());
  EXPECT_EQ(copy.Find("k")->GetItem()->GetName(), "own");
  // A node without holder is copied as such and not given an empty one.
  EXPECT_EQ(copy.Find("none")->GetItem(), nullptr);
}

}  // namespace
