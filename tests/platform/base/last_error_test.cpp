/*
 * Checks the translation from errno to Win32 codes row by row, and that the last error belongs to
 * one thread.
 */
#include "platform/base/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, ErrnoMapsToWin32Codes) {
  struct Row {
    int err;
    uint32_t code;
  };
  // Several errno values may share a code, as EACCES, EPERM and EISDIR share 5; the unknown 12345
  // shows the fallback, 31.
  const Row rows[] = {
      {0, 0},     {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},  {EPERM, 5}, {EISDIR, 5}, {EMFILE, 4},
      {EEXIST, 80}, {ENOSPC, 112}, {ETIMEDOUT, 1460}, {EBUSY, 170}, {EINVAL, 87}, {EHOSTDOWN, 53}, {12345, 31},
  };
  for (const Row& r : rows) EXPECT_EQ(platform::Win32ErrorFromErrno(r.err), r.code) << r.err;
}

TEST(LastError, IsPerThread) {
  platform::SetLastErrorFromErrno(ENOENT);
  std::thread other([] {
    EXPECT_EQ(platform::GetLastError(), 0u);
    platform::SetLastError(5);
  });
  other.join();
  EXPECT_EQ(platform::GetLastError(), 2u);
}

}  // namespace
