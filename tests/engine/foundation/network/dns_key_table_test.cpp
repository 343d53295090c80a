/*
 * Exercises the DNS key table without a resolver or a clock. Entries go in with hand-picked expiry
 * numbers, and the tests then check which keys survive a full table and what the lookups by expiry
 * and by pending state report after a replacement or an erase.
 */
#include "engine/foundation/network/dns_key_table.h"

#include <gtest/gtest.h>

namespace {

refptr<const DNSEntry> Entry(const char* key, int64_t expiry, bool complete = true) {
  refptr<DNSEntry> entry = new DNSEntry(GStr(key), expiry);
  // A failed address counts as a finished lookup; without it the entry stays as constructed, which
  // AnyPending reports as pending.
  if (complete) entry->address_kind = DNSEntry::kFailed;
  return entry;
}

TEST(DNSKeyTable, AFullTableGivesUpTheEarliestExpiryAndKeepsWhatNeverExpires) {
  DNSKeyTable table(3);
  table.Put(GStr("seed"), Entry("seed", 0));
  table.Put(GStr("late"), Entry("late", 300));
  table.Put(GStr("early"), Entry("early", 100));
  table.Put(GStr("new"), Entry("new", 200));
  EXPECT_EQ(table.Size(), 3u);
  EXPECT_FALSE(table.Find(GStr("early")));
  // The table holds seed (0), late (300) and new (200), so 200 is the earliest real expiry and new
  // makes room.
  table.Put(GStr("newer"), Entry("newer", 400));
  EXPECT_FALSE(table.Find(GStr("new")));
  table.Put(GStr("newest"), Entry("newest", 500));
  EXPECT_FALSE(table.Find(GStr("late")));
  EXPECT_TRUE(table.Find(GStr("seed")));

  GStr key;
  int64_t expiry = 0;
  ASSERT_TRUE(table.EarliestExpiry(&key, &expiry));
  // Seed's expiry of 0 means no expiry, so it is passed over although 0 is the smallest number.
  EXPECT_EQ(key, "newer");
  EXPECT_EQ(expiry, 400);
}

TEST(DNSKeyTable, ReplacingAnEntryMovesItsKeyInBothIndexes) {
  DNSKeyTable table(10);
  table.Put(GStr("pc.lan"), Entry("pc.lan", 100, false));
  EXPECT_EQ(table.AnyPending()->key, "pc.lan");
  table.Put(GStr("pc.lan"), Entry("pc.lan", 900));
  EXPECT_FALSE(table.AnyPending());
  GStr key;
  int64_t expiry = 0;
  ASSERT_TRUE(table.EarliestExpiry(&key, &expiry));
  EXPECT_EQ(expiry, 900);
  table.Erase(GStr("pc.lan"));
  EXPECT_FALSE(table.EarliestExpiry(&key, &expiry));
  EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
