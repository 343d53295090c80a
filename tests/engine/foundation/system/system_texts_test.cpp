/*
 * Checks how error codes become text: from a table with the Windows wording where it has an entry,
 * and from the C library otherwise, with the code in parentheses behind it. The last error and the
 * server's last reply belong to a thread, so the tests set them on the thread that asks and check
 * that another one does not see them.
 */
#include "engine/foundation/system/system_texts.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/base/internet_response.h"
#include "platform/base/last_error.h"
#include "platform/registry/registry_store.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(GetErrorTextTest, TableCodesGiveTheWindowsTextAndTheCode) {
  // The code is printed as a signed 32-bit number: 0x80090005 is 2148073477, and less 4294967296
  // that gives -2146893819. An HRESULT made from a Win32 code takes its text from the low 16 bits,
  // 0x052E = 1326 for 0x8007052E, but still shows the whole value in the parentheses.
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, "The operation completed successfully. (0)"},
      {2, "The system cannot find the file specified. (2)"},
      {5, "Access is denied. (5)"},
      {1009, "The configuration registry database is corrupt. (1009)"},
      {1018, "Illegal operation attempted on a registry key that has been marked for deletion. (1018)"},
      {1229, "An operation was attempted on a nonexistent network connection. (1229)"},
      {1311, "There are currently no logon servers available to service the logon request. (1311)"},
      {1460, "This operation returned because the timeout period expired. (1460)"},
      {2404, "The device is in use by an active process and cannot be disconnected. (2404)"},
      {10040, "A message sent on a datagram socket was larger than the internal message buffer or some other "
              "network limit, or the buffer used to receive a datagram into was smaller than the datagram itself. "
              "(10040)"},
      {10061, "No connection could be made because the target machine actively refused it. (10061)"},
      {12001, "No more Internet handles can be allocated (12001)"},
      {12029, "A connection with the server could not be established (12029)"},
      {12175, "A security error occurred (12175)"},
      // The cryptographic provider's codes, negative as Windows prints them.
      {0x80090005, "Bad Data. (-2146893819)"},
      {0x8009000D, "Key does not exist. (-2146893811)"},
      // The directory service's, and an HRESULT of FACILITY_WIN32 as its Win32 code.
      {8250, "The server is not operational. (8250)"},
      {0x80072030, "There is no such object on the server. (-2147016656)"},
      {0x8007052E, "The user name or password is incorrect. (-2147023570)"},
      {0x80005000, "An invalid directory pathname was passed (-2147463168)"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetErrorText(c.code), c.text) << c.code;
}

TEST(GetErrorTextTest, TheLastErrorOfThisThread) {
  platform::SetLastError(5);
  EXPECT_EQ(GetLastErrorText(), "Access is denied. (5)");
}

TEST(GetErrorTextTest, UnknownCodesFallBackToTheCLibraryText) {
  EXPECT_EQ(GetErrorText(99999), "Unknown error 99999 (99999)");
  // 12170 lies between codes that have an entry, 12029 and 12175, but has none itself, so being in
  // the range is not enough.
  EXPECT_EQ(GetErrorText(12170), "Unknown error 12170 (12170)");
  EXPECT_EQ(GetErrorText(0xFFFFFFFF), "Unknown error -1 (-1)");
  // The low 16 bits, 65535, have no text either. The fallback then uses the whole value, not the
  // low part.
  EXPECT_EQ(GetErrorText(0x8007FFFF), "Unknown error -2146959361 (-2146959361)");
}

TEST(GetErrorTextTest, ExtendedErrorShowsTheServersLastReplyOfThisThread) {
  platform::SetLastInternetResponse("550 /incoming: No such file or directory\r\n");
  EXPECT_EQ(GetErrorText(12003),
            "The server returned extended information (12003)\n550 /incoming: No such file or directory\r\n");
  // The new thread has no reply of its own, so the text ends after the line break that follows the
  // code.
  std::thread other([] { EXPECT_EQ(GetErrorText(12003), "The server returned extended information (12003)\n"); });
  other.join();
  // The reply would otherwise stay with the main thread and show up in later tests that run on it.
  platform::SetLastInternetResponse("");
}

}  // namespace
