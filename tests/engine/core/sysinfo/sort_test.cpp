/*
 * Checks how sort letters order entries and what a directory listing contains. Order runs
 * hand-made entries through FindDataLess and joins their names into one string, so a whole order
 * is compared in a single step. The listing test calls ListDirectory on real files in a temporary
 * directory instead.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/sysinfo/find_data.h"
#include "tests/fakes/temp_dir.h"

namespace {

refptr<FindData> Entry(const char* name, uint64_t size, int64_t time) {
  refptr<FindData> entry = new FindData();
  entry->name = name;
  entry->size = size;
  entry->write_time = time;
  return entry;
}

// Takes the vector by value, so each case sorts a fresh copy from the same starting order. The
// comparator hands b over before a, because FindDataLess ranks the entry shown later as the lesser
// one; without the swap "n" would put c.log first.
std::string Order(std::vector<refptr<FindData>> entries, const char* letters) {
  std::sort(entries.begin(), entries.end(),
            [letters](const refptr<FindData>& a, const refptr<FindData>& b) { return FindDataLess(*b, *a, letters); });
  std::string names;
  for (const refptr<FindData>& entry : entries) names += entry->name.str() + " ";
  return names;
}

TEST(SysinfoSort, LettersOrderTheListing) {
  const std::vector<refptr<FindData>> entries = {Entry("b.log", 10, 200), Entry("a.log", 20, 100),
                                                 Entry("c.log", 20, 50), Entry("B.log", 5, 300)};
  const struct {
    const char* letters;
    const char* order;
  } cases[] = {
      {"n", "B.log a.log b.log c.log "},  // byte order
      {"N", "c.log b.log a.log B.log "},
      {"m", "B.log b.log a.log c.log "},  // newest first
      {"M", "c.log a.log b.log B.log "},
      {"sn", "a.log c.log b.log B.log "},  // largest first, then by name
      {"sN", "c.log a.log b.log B.log "},
      {"Sm", "B.log b.log a.log c.log "},  // smallest first, then newest
      {"xzn", "B.log a.log b.log c.log "},  // unknown letters are skipped
  };
  for (const auto& c : cases) EXPECT_EQ(Order(entries, c.letters), c.order) << c.letters;
  // std::sort needs a strict order, so an entry must not count as less than itself.
  EXPECT_FALSE(FindDataLess(*entries[0], *entries[0], "nsm")) << "equal entries";
}

TEST(SysinfoSort, DirectoryListingSkipsDotNamesAndKnowsDirectoriesAndLargeFiles) {
  TempDir dir;
  dir.Write("small.log", "12345");
  dir.Write(".hidden", "x");
  mkdir((dir / "2026").c_str(), 0700);
  const int fd = open((dir / "big.log").c_str(), O_CREAT | O_WRONLY, 0600);
  // 5 GB is 5368709120 bytes; a size cut to 32 bits would come back as 1073741824. The LL keeps
  // the product from overflowing int.
  ASSERT_EQ(ftruncate(fd, 5LL * 1024 * 1024 * 1024), 0) << "a sparse file past 4 GB";
  close(fd);

  std::vector<refptr<FindData>> entries;
  ASSERT_TRUE(ListDirectory(GStr(dir.path().c_str()), "n", entries));
  ASSERT_EQ(entries.size(), 3u);
  // '2' sorts before 'b' by byte value, so the name alone is enough to put the directory first.
  EXPECT_EQ(entries[0]->name, "2026");
  EXPECT_TRUE(entries[0]->directory);
  EXPECT_EQ(entries[1]->name, "big.log");
  EXPECT_EQ(entries[1]->size, 5ULL * 1024 * 1024 * 1024);
  EXPECT_EQ(entries[2]->name, "small.log");
  EXPECT_EQ(entries[2]->size, 5u);
  EXPECT_FALSE(entries[2]->directory);

  std::vector<refptr<FindData>> none;
  EXPECT_FALSE(ListDirectory(GStr((dir / "missing").c_str()), "n", none));
}

}  // namespace
