#include "service/queue/file_entry.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

GFileEntry Entry(const char* name, time_t mtime, long nanoseconds = 0) {
  GFileEntry entry(name);
  entry.status.st_mtim = {mtime, nanoseconds};
  return entry;
}

std::vector<GStr> Names(GFileList& list) {
  std::vector<GStr> names;
  for (GFileEntry& e : list) names.push_back(e.name);
  return names;
}

GStr NameOf(const GFileEntry* entry) { return entry == nullptr ? GStr("(none)") : entry->name; }

TEST(FileListTest, KeepsModificationTimeOrderAndTheOrderSeenForEqualTimes) {
  GFileList list;
  list.Insert(Entry("t20", 20));
  list.Insert(Entry("t10", 10));
  list.Insert(Entry("t20b", 20));
  list.Insert(Entry("t15", 15));
  list.Insert(Entry("t10.5", 10, 500));  // nanoseconds count
  list.Insert(Entry("t5", 5));
  list.Insert(Entry("t30", 30));
  EXPECT_EQ(Names(list), (std::vector<GStr>{"t5", "t10", "t10.5", "t15", "t20", "t20b", "t30"}));
}

// Entries listed together take the places that inserting them one by one,
// in the order given, would give them: among each other and among the
// entries already listed.
TEST(FileListTest, EntriesListedTogetherTakeThePlacesOfOneByOneInsertions) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    GFileList one_by_one;
    GFileList together;
    for (int i = 0; i < 10; ++i) {
      const time_t mtime = static_cast<time_t>(random() % 6);
      one_by_one.Insert(Entry(("old" + std::to_string(i)).c_str(), mtime));
      together.Insert(Entry(("old" + std::to_string(i)).c_str(), mtime));
    }
    for (int i = 0; i < 30; ++i) {
      const time_t mtime = static_cast<time_t>(random() % 8);
      const long nanoseconds = static_cast<long>(random() % 2);
      const std::string name = "new" + std::to_string(i);
      one_by_one.Insert(Entry(name.c_str(), mtime, nanoseconds));
      auto [added, is_new] = together.FindOrAdd(name.c_str());
      ASSERT_TRUE(is_new);
      added->status.st_mtim = {mtime, nanoseconds};
      if (i % 3 == 0) added->SetActive(false);
      ASSERT_EQ(together.Find(name.c_str()), added) << "found by name before it is listed";
      EXPECT_EQ(together.FindOrAdd(name.c_str()), std::make_pair(added, false)) << "added once";
    }
    EXPECT_EQ(together.size(), 10u) << "the added entries wait to be listed";
    together.ListAdded();
    ASSERT_EQ(Names(together), Names(one_by_one)) << "round " << round;
    EXPECT_EQ(together.CountActive(), 30) << "10 + the 20 of the batch left active";
    EXPECT_FALSE(together.Find("new0")->active());
  }
}

TEST(FileListTest, AnEntryKeepsItsPlaceWhenTheFileIsLookedAtAgain) {
  GFileList list;
  list.Insert(Entry("a", 10));
  list.Insert(Entry("b", 20)).status.st_mtim = {5, 0};  // the file changed before its delivery
  list.Insert(Entry("c", 15));
  EXPECT_EQ(Names(list), (std::vector<GStr>{"a", "c", "b"}));
}

TEST(FileListTest, FindsByExactNameAndForgetsDroppedEntries) {
  GFileList list;
  list.Insert(Entry("a.txt", 1));
  list.Insert(Entry("A.txt", 2));
  ASSERT_NE(list.Find("a.txt"), nullptr);
  EXPECT_EQ(list.Find("a.txt")->status.st_mtim.tv_sec, 1);
  EXPECT_EQ(list.Find("A.txt")->status.st_mtim.tv_sec, 2);
  EXPECT_EQ(list.Find("a.TXT"), nullptr);
  list.Find("a.txt")->SetRemoved(true);
  EXPECT_NE(list.Find("a.txt"), nullptr) << "kept until the next pass drops it";
  list.DropRemoved();
  EXPECT_EQ(list.Find("a.txt"), nullptr);
  EXPECT_NE(list.Find("A.txt"), nullptr);
  EXPECT_EQ(list.size(), 1u);
}

TEST(FileListTest, AnEntryListedAgainBeforeThePassIsKept) {
  GFileList list;
  GFileEntry& a = list.Insert(Entry("a", 1));
  a.SetRemoved(true);
  a.SetRemoved(false);  // a change notification brought it back
  a.SetRemoved(true);
  a.SetRemoved(false);
  list.DropRemoved();
  EXPECT_EQ(list.size(), 1u);
  a.SetRemoved(true);
  list.DropRemoved();
  EXPECT_EQ(list.size(), 0u);
}

TEST(FileListTest, CountsActiveEntriesAsTheyChange) {
  GFileList list;
  list.Insert(Entry("a", 1));
  list.Insert(Entry("b", 2)).SetActive(false);
  EXPECT_EQ(list.CountActive(), 1);
  list.Find("b")->SetActive(true);
  EXPECT_EQ(list.CountActive(), 2);
  list.Find("a")->SetActive(false);
  list.Find("a")->SetRemoved(true);
  list.DropRemoved();
  EXPECT_EQ(list.CountActive(), 1);
}

TEST(FileListTest, TheFirstDueEntryIsTheFirstInListOrderNotTheEarliestDue) {
  GFileList list;
  list.Insert(Entry("old", 1)).SetNextTry(105);
  list.Insert(Entry("new", 2)).SetNextTry(102);
  list.Insert(Entry("newest", 3)).SetNextTry(101);
  EXPECT_EQ(list.FirstDue(100), nullptr);
  EXPECT_EQ(list.NextDue(), 101);
  EXPECT_EQ(NameOf(list.FirstDue(102)), "new");
  EXPECT_EQ(NameOf(list.FirstDue(105)), "old");
  list.Find("old")->SetActive(false);
  EXPECT_EQ(NameOf(list.FirstDue(105)), "new");
  list.Find("new")->SetNextTry(200);  // busy: due again later
  EXPECT_EQ(NameOf(list.FirstDue(105)), "newest");
  EXPECT_EQ(list.NextDue(), 101);
}

TEST(FileListTest, NextDueSkipsEntriesWithoutATimeAndInactiveOnes) {
  GFileList list;
  EXPECT_EQ(list.NextDue(), 0);
  list.Insert(Entry("none", 1));  // active, next try 0: due, but no time to wait for
  list.Insert(Entry("inactive", 2)).SetNextTry(50);
  list.Find("inactive")->SetActive(false);
  EXPECT_EQ(list.NextDue(), 0);
  list.Insert(Entry("later", 3)).SetNextTry(70);
  EXPECT_EQ(list.NextDue(), 70);
  EXPECT_EQ(NameOf(list.FirstDue(10)), "none");
}

TEST(FileListTest, AClockThatWentBackMakesEntriesWaitAgain) {
  GFileList list;
  list.Insert(Entry("a", 1)).SetNextTry(100);
  list.Insert(Entry("b", 2)).SetNextTry(90);
  EXPECT_EQ(NameOf(list.FirstDue(100)), "a");
  EXPECT_EQ(NameOf(list.FirstDue(95)), "b");
  EXPECT_EQ(list.FirstDue(80), nullptr);
  EXPECT_EQ(NameOf(list.FirstDue(100)), "a");
}

// The indexes against a walk of the list, through random changes: the first
// due entry in list order, the earliest next try and the active count.
TEST(FileListTest, TheIndexesAgreeWithAWalkThroughRandomChanges) {
  std::mt19937 random(45);
  GFileList list;
  std::vector<GStr> names;
  time_t now = 1000;
  for (int step = 0; step < 20000; ++step) {
    const int what = static_cast<int>(random() % 10);
    GFileEntry* some = names.empty() ? nullptr : list.Find(names[random() % names.size()]);
    if (what == 0 || some == nullptr) {
      GStr name = GStr::Format("f%d", step);
      list.Insert(Entry(name.c_str(), static_cast<time_t>(random() % 50))).SetNextTry(now + random() % 5);
      names.push_back(name);
    } else if (what == 1) {
      some->SetActive(!some->active());
    } else if (what == 2) {
      some->SetNextTry(random() % 3 == 0 ? 0 : now + static_cast<time_t>(random() % 7) - 2);
    } else if (what == 3) {
      some->SetRemoved(random() % 2 == 0);
    } else if (what == 4) {
      list.DropRemoved();
      std::erase_if(names, [&](const GStr& n) { return list.Find(n) == nullptr; });
    } else if (what == 5) {
      now += random() % 3 == 0 ? -1 : 1;  // now and then the clock goes back
    }
    const GFileEntry* first_due = nullptr;
    time_t next_due = 0;
    int active = 0;
    for (GFileEntry& e : list) {
      if (!e.active()) continue;
      ++active;
      if (first_due == nullptr && e.next_try() <= now) first_due = &e;
      if (e.next_try() > 0 && (next_due == 0 || e.next_try() < next_due)) next_due = e.next_try();
    }
    ASSERT_EQ(list.FirstDue(now), first_due) << "step " << step;
    ASSERT_EQ(list.NextDue(), next_due) << "step " << step;
    ASSERT_EQ(list.CountActive(), active) << "step " << step;
  }
}

}  // namespace
