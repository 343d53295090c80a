#include "service/delivery/internal/internal_delivery.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "service/delivery/internal/internal_engine.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

// The service starts the engine whenever a section has an internal URL; a
// delivery that finds none anyway leaves the file where it is and says why.
TEST(InternalDeliveryTest, WithoutARunningEngineTheFileWaitsAndTheLogSaysWhy) {
  ASSERT_EQ(TheInternalHost(), nullptr);
  TempDir dir;
  dir.Write("a.csv", "a;b\n");
  platform::ExclusiveFile file;
  ASSERT_TRUE(file.Open((dir / "a.csv").c_str()));
  const int fd = file.fd();
  GFileEntry entry("a.csv");
  GSectionConfig section("key", "drop");
  section.Read(FakeSectionValues{{"directory", "/in"}, {"url", "internal://op:secret@App/import.zml"}});
  GInternalDelivery delivery(section);
  ClearLoggedMessages();
  const GDeliveryResult result = delivery.Deliver(entry, std::move(file));
  EXPECT_EQ(result.kind, GDeliveryResult::Kind::kNotDelivered);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the file is closed";
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"In drop: cannot deliver 'a.csv' to "
                                                       "internal://op:***@App/import.zml: the Strovane engine is "
                                                       "not running"});
  EXPECT_EQ(ReadFile(dir / "a.csv"), "a;b\n");
}

}  // namespace
