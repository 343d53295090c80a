#include "service/null_delivery.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(NullDeliveryTest, AcceptsTheFileUnreadAndReports200) {
  TempDir dir;
  dir.Write("a.txt", "payload");
  platform::ExclusiveFile file;
  ASSERT_TRUE(file.Open((dir / "a.txt").c_str()));
  int fd = file.fd();
  GFileEntry entry("a.txt");
  ClearLoggedMessages();
  EXPECT_EQ(DeliverToNull("drop", entry, std::move(file)), 200);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the file is closed";
  if (LogCaptured()) {
    EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"In drop: file 'a.txt' processed"});
  }
  EXPECT_EQ(ReadFile(dir / "a.txt"), "payload");
}

}  // namespace
