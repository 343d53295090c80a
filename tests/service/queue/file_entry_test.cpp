#include "service/queue/file_entry.h"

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

TEST(FileListTest, FindsByExactNameAndForgetsErasedEntries) {
  GFileList list;
  list.Insert(Entry("a.txt", 1));
  list.Insert(Entry("A.txt", 2));
  ASSERT_NE(list.Find("a.txt"), nullptr);
  EXPECT_EQ(list.Find("a.txt")->status.st_mtim.tv_sec, 1);
  EXPECT_EQ(list.Find("A.txt")->status.st_mtim.tv_sec, 2);
  EXPECT_EQ(list.Find("a.TXT"), nullptr);
  list.erase(list.begin());
  EXPECT_EQ(list.Find("a.txt"), nullptr);
  EXPECT_NE(list.Find("A.txt"), nullptr);
  EXPECT_EQ(list.size(), 1u);
}

TEST(FileListTest, CountsActiveEntries) {
  GFileList list;
  list.Insert(Entry("a", 1));
  list.Insert(Entry("b", 2)).active = false;
  EXPECT_EQ(list.CountActive(), 1);
}

}  // namespace
