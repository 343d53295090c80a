/*
 * Checks the texts of the system dump and the handler that runs when memory is exhausted. The text
 * tests format hand-made values, so that columns and rounding can be compared exactly, and one
 * check looks at the real process list. The memory tests install the handler, capture the service
 * log's console and count reports. They remove the handler at the end, since it is global to the
 * process.
 */
#include "service/app/system_dump.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "service/app/out_of_memory.h"
#include "service/log/service_log.h"

namespace {

TEST(SystemDump, MemoryStatusText) {
  platform::MemoryStatus status;
  status.load_percent = 97;
  // Shifting by 20 turns megabytes into the bytes that the status holds, so 300 is printed as 300
  // again.
  status.available_physical = 300ull << 20;
  status.total_physical = 8000ull << 20;
  status.available_page_file = 0;
  status.total_page_file = 4096ull << 20;
  EXPECT_EQ(memory_status_text(status),
            "System Memory Status:\n"
            "\tMemory Load:            97%\n"
            "\tPhysical free/total:   300/8000 MB\n"
            "\tPagefile free/total:     0/4096 MB\n\n");
}

TEST(SystemDump, ProcessListText) {
  std::vector<platform::ProcessInfo> processes(2);
  processes[0].pid = 1;
  processes[0].name = "systemd";
  processes[0].working_set = 12u << 20;
  // 3 shifted by 19 is 1572864 bytes, which is one and a half megabytes and shows that a fraction
  // is printed.
  processes[0].private_bytes = 3u << 19;
  processes[1].pid = 4242;
  // The second process keeps its empty name, which is printed as a placeholder.
  processes.push_back({});
  processes[2].pid = 77;
  processes[2].name = "x\n[2026-12-12 10:00:00.000] y";  // an executable's name may hold any byte
  EXPECT_EQ(process_list_text(processes),
            "Current processes in system:\n"
            "     1: systemd               12.0 MB    1.5 MB\n"
            "  4242: [cannot read name]     0.0 MB    0.0 MB\n"
            "    77: x\\n[2026-12-12 10:00:00.000] y   0.0 MB    0.0 MB\n");
  // The live list must at least contain the test's own process; Find gives -1 when the text is
  // absent.
  EXPECT_NE(get_process_list().Find(GStr::Format("%6ld: ", static_cast<long>(getpid())).c_str()), -1);
}

// The service log's console output while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture() : console_(open_memstream(&text_, &size_)) { TheServiceLog().SetConsole(console_); }
  ~ConsoleCapture() {
    // The log must let go of the stream before it is closed, or a later message would be written
    // to a closed stream.
    TheServiceLog().SetConsole(nullptr);
    fclose(console_);
    free(text_);
  }
  int Count(const std::string& line) {
    fflush(console_);
    const std::string text(text_, size_);
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  FILE* console_;
};

TEST(SystemDump, OutOfMemoryHandlerGivesOneMoreAttempt) {
  // Installing comes first, because the first handler call below needs the reserve to give back.
  install_out_of_memory_handler();
  ConsoleCapture log;
  EXPECT_TRUE(out_of_memory_handler()) << "the reserve is given back: try once more";
  EXPECT_FALSE(out_of_memory_handler()) << "the reserve is gone: let the allocation fail";
  EXPECT_EQ(log.Count("] Out of memory error when trying to allocate memory\n"), 2);
  EXPECT_EQ(log.Count("] Dumping system information:\nSystem Memory Status:"), 2);
  remove_out_of_memory_handler();
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(SystemDump, AFailedAllocationIsReportedAndThrows) { GTEST_SKIP() << "the sanitizer's allocator aborts instead"; }
#else
TEST(SystemDump, AFailedAllocationIsReportedAndThrows) {
  install_out_of_memory_handler();
  ConsoleCapture log;
  // No address space offers 2 to the power of 62 bytes, so the request fails; volatile keeps the
  // compiler from reasoning about the constant size.
  volatile size_t huge = size_t{1} << 62;
  EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
  // reported at the failure and at the one more attempt
  EXPECT_EQ(log.Count("] Out of memory error when trying to allocate memory\n"), 2);
  EXPECT_NE(std::get_new_handler(), nullptr) << "later failures are reported too";
  EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
  // The reserve was spent by the first failure, so this one gets no further attempt and adds a
  // single report: 2 + 1 = 3.
  EXPECT_EQ(log.Count("] Out of memory error when trying to allocate memory\n"), 3);
  remove_out_of_memory_handler();
}
#endif

}  // namespace
