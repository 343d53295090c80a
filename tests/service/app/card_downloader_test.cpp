#include "service/app/card_downloader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fakes/log_capture.h"
#include "tests/fakes/pcscd_daemon.h"
#include "tests/fakes/temp_dir.h"

namespace {

bool Logged(const std::string& message) {
  const std::vector<std::string> messages = LoggedMessages();
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

class CardDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearLoggedMessages(); }

  PcscdDaemon pcscd;  // no daemon runs until started
  TempDir dir;
  ServiceSettings settings;
};

TEST_F(CardDownloaderTest, WithoutACardDirectoryThereIsNoDownloader) {
  EXPECT_EQ(StartCardDownloader(settings, nullptr), nullptr);
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(CardDownloaderTest, NoSmartCardSupportIsToldOnlyWhenPcscdCannotBeReached) {
  settings.has_scard_directory = true;
  settings.scard_directory = GStr(dir.path().c_str());
  std::unique_ptr<GCardReader> reader = StartCardDownloader(settings, nullptr);
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->HasContext());
  EXPECT_TRUE(Logged("No SmartCard support detected!"));
  reader.reset();

  std::string why_not;
  if (!PcscdDaemon::Usable(why_not)) GTEST_SKIP() << why_not;
  pcscd.Start({"Virtual PCD", 35963});
  ClearLoggedMessages();
  reader = StartCardDownloader(settings, nullptr);
  EXPECT_TRUE(reader->HasContext());
  EXPECT_TRUE(Logged("SmartCard support detected!"));
  EXPECT_FALSE(Logged("No SmartCard support detected!"));
}

}  // namespace
