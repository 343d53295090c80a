/*
 * Checks the memory figures at three levels: computed from literal meminfo text, read from a
 * made-up proc and cgroup tree, and read from the running machine. The first two have exact
 * expected numbers, while the live ones can only be checked for range. A last test looks for the
 * running test itself in the process list. The tests share only the constant meminfo text, so they
 * can run in any order.
 */
#include "platform/machine/memory_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/process/process_list.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Committed_AS is above CommitLimit on purpose, so that limit minus commitment would be negative.
const char kMeminfo[] =
    "MemTotal:        8000000 kB\n"
    "MemFree:          100000 kB\n"
    "MemAvailable:     320000 kB\n"
    "CommitLimit:     4000000 kB\n"
    "Committed_AS:    5000000 kB\n";

// With no cgroup the machine's figures stand: 320000 of 8000000 kB available is 4 %, so the load
// is 96 %. Meminfo counts in kB and the status in bytes, hence the factor 1024.
TEST(MemoryStatus, LoadFromMeminfo) {
  const auto status = platform::ComputeMemoryStatus(kMeminfo, std::nullopt);
  EXPECT_EQ(status.total_physical, 8000000ull * 1024);
  EXPECT_EQ(status.available_physical, 320000ull * 1024);
  EXPECT_EQ(status.load_percent, 96);
  EXPECT_EQ(status.total_page_file, 4000000ull * 1024);
  EXPECT_EQ(status.available_page_file, 0u) << "overcommitted: nothing left, not a wrap-around";
}

TEST(MemoryStatus, CgroupLimitBoundsTotalAndAvailable) {
  const uint64_t mb = 1024 * 1024;
  // a 1000 MB limit of which 990 MB are used: 99 % although the machine has room
  auto status = platform::ComputeMemoryStatus(kMeminfo, platform::CgroupMemory{1000 * mb, 990 * mb});
  EXPECT_EQ(status.total_physical, 1000 * mb);
  EXPECT_EQ(status.available_physical, 10 * mb);
  EXPECT_EQ(status.load_percent, 99);
  // usage above the limit (reclaim pending) counts as full
  status = platform::ComputeMemoryStatus(kMeminfo, platform::CgroupMemory{1000 * mb, 1200 * mb});
  EXPECT_EQ(status.load_percent, 100);
  // a limit above the machine's memory changes nothing
  status = platform::ComputeMemoryStatus(kMeminfo, platform::CgroupMemory{100000 * mb, 10 * mb});
  // 8000000 kB is about 7812 MB, far below the 100000 MB limit, so the load stays at the machine's
  // 96 %.
  EXPECT_EQ(status.load_percent, 96);
}

TEST(MemoryStatus, ReadsTheOwnCgroupOfAFixture) {
  TempDir dir;
  const std::string proc = dir.path() + "/proc";
  const std::string cgroups = dir.path() + "/cgroup";
  // mkdir makes one level at a time, so parents come first; ASSERT stops the test before it writes
  // into directories that do not exist.
  ASSERT_EQ(::mkdir(proc.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((proc + "/self").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(cgroups.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((cgroups + "/kestro.service").c_str(), 0755), 0);
  dir.Write("proc/meminfo", kMeminfo);
  // The path after "0::" is looked up below the cgroup root, which leads to the kestro.service
  // directory made above.
  dir.Write("proc/self/cgroup", "0::/kestro.service\n");
  const platform::MemorySources sources{proc, cgroups};

  platform::MemoryStatus status;
  // no memory.max: the machine's figures
  ASSERT_TRUE(platform::GetMemoryStatus(status, sources));
  EXPECT_EQ(status.load_percent, 96);
  // "max": no limit
  dir.Write("cgroup/kestro.service/memory.max", "max\n");
  EXPECT_FALSE(platform::ReadCgroupMemory(sources).has_value());
  dir.Write("cgroup/kestro.service/memory.max", "419430400\n");
  dir.Write("cgroup/kestro.service/memory.current", "209715200\n");
  ASSERT_TRUE(platform::GetMemoryStatus(status, sources));
  // 200 MB used of a 400 MB limit.
  EXPECT_EQ(status.load_percent, 50);

  EXPECT_FALSE(platform::GetMemoryStatus(status, platform::MemorySources{dir.path() + "/none", cgroups}));
}

TEST(MemoryStatus, ThisMachine) {
  platform::MemoryStatus status;
  ASSERT_TRUE(platform::GetMemoryStatus(status));
  EXPECT_GT(status.total_physical, 0u);
  EXPECT_GE(status.load_percent, 0);
  EXPECT_LE(status.load_percent, 100);
}

TEST(ProcessList, ListsThisProcessAndSkipsKernelThreads) {
  const auto processes = platform::ListProcesses();
  bool found_self = false;
  for (const auto& p : processes) {
    EXPECT_GT(p.pid, 0);
    if (p.pid == ::getpid()) {
      found_self = true;
      // The name has 35 characters, more than the 15 the kernel keeps in comm, so a name cut to
      // that length fails here. Renaming the test binary means changing this string.
      EXPECT_EQ(p.name, "platform_machine_memory_status_test");
      EXPECT_GT(p.working_set, 0u);
      EXPECT_GT(p.private_bytes, 0u);
    }
    EXPECT_NE(p.pid, 2) << "kthreadd is a kernel thread";
  }
  EXPECT_TRUE(found_self);
  EXPECT_LE(platform::ListProcesses("/proc", 3).size(), 3u);
}

}  // namespace
