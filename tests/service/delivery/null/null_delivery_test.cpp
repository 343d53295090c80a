#include "service/delivery/null/null_delivery.h"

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
  const GSectionConfig section("key", "drop");
  GNullDelivery delivery(section);
  ClearLoggedMessages();
  const GDeliveryResult result = delivery.Deliver(entry, std::move(file));
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kSettled);
  EXPECT_EQ(result.status, 200);
  EXPECT_FALSE(result.body);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the file is closed";
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"In drop: file 'a.txt' processed"});
  EXPECT_EQ(ReadFile(dir / "a.txt"), "payload");
}

}  // namespace
