/*
 * Checks what happens to a waiting file once its delivery attempt is over. EndDelivery takes the
 * result, logs an answer if there is one, and runs the configured actions for the status; results
 * without a status only change when the file is due. The fixture keeps one file on disk and its
 * entry in the list, and the tests look at the log, the entry and the file's contents.
 */
#include "service/delivery/delivery_ending.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "service/config/service_identity.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

// One waiting file of section "s" and the actions "response200=retry 30"
// and "response500=replacefile", so that a test sees whether and with which
// status and body the actions ran.
class DeliveryEndingTest : public ::testing::Test {
 protected:
  // Puts the same file on disk and into the list, with its real lstat data. The log is cleared
  // last, so that a test sees only what EndDelivery writes.
  DeliveryEndingTest() {
    actions_.Append("200", "retry 30");
    actions_.Append("500", "replacefile");
    dir_.Write("a.txt", "sent");
    GFileEntry file("a.txt");
    file.tries = 1;
    lstat((dir_ / "a.txt").c_str(), &file.status);
    // Points into files_, so it is valid only as long as the list keeps this entry.
    entry_ = &files_.Insert(std::move(file));
    ClearLoggedMessages();
  }

  void End(const GDeliveryResult& result, int initialdelay = 0) {
    const GActionScope scope{section_, directory_, false, files_, archive_, nullptr, initialdelay};
    EndDelivery(actions_, scope, *entry_, result);
  }

  // The order of these members matters: use_clock_ needs clock_, and directory_ needs the path of
  // dir_, so both sources are declared first.
  TempDir dir_;
  FakeClock clock_{2026, 12, 12, 10, 0, 0};
  ScopedClock use_clock_{clock_};
  const GStr section_{"s"};
  const GStr directory_{dir_.path().c_str()};
  platform::ArchiveAttr archive_{kArchiveAttributeName, ""};
  GFileList files_;
  GFileEntry* entry_ = nullptr;
  GResponseActionList actions_;
};

// The answer's body becomes the new content of the file, and the old content moves to a.bak.
TEST_F(DeliveryEndingTest, AnAnswerIsLoggedWithItsBodyAndActedOn) {
  End(GDeliveryResult::Answered(500, "Internal Error", "text/plain", GStr("line 1\nline 2")));
  const std::vector<std::string> expected = {
      "In s: sending of 'a.txt' returned 500 Internal Error",
      "Response body:\nline 1\\nline 2",  // the body's line breaks never start a log line
      "In s: response 500 triggers action 'replacefile'",
      "In s: replaced contents of file '" + dir_ / "a.txt" + "'",
  };
  EXPECT_EQ(LoggedMessages(), expected);
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), "line 1\nline 2");
  EXPECT_EQ(ReadFile(dir_ / "a.bak"), "sent");
}

TEST_F(DeliveryEndingTest, ABodyThatIsNoTextIsCounted) {
  End(GDeliveryResult::Answered(200, "OK", "application/pdf", GStr("%PDF")));
  // Guards the two index accesses below; the lines of the action may follow them.
  ASSERT_GE(LoggedMessages().size(), 2u);
  EXPECT_EQ(LoggedMessages()[0], "In s: sending of 'a.txt' returned 200 OK");
  EXPECT_EQ(LoggedMessages()[1], "Got 4 bytes of application/pdf");
  EXPECT_TRUE(entry_->active()) << "retried";
  EXPECT_EQ(entry_->next_try(), clock_.NowSeconds() + 30);
}

// A settled result brings only a status: no "returned" line is logged, but the retry still sets
// the file due in 30 seconds.
TEST_F(DeliveryEndingTest, ASettledDeliveryOnlyRunsTheActions) {
  End(GDeliveryResult::Settled(200));
  EXPECT_EQ(CountLogged("returned"), 0);
  EXPECT_EQ(CountLogged("response 200 triggers action 'retry 30'"), 1);
  EXPECT_TRUE(entry_->active());
  EXPECT_EQ(entry_->next_try(), clock_.NowSeconds() + 30);
}

TEST_F(DeliveryEndingTest, AFileNotDeliveredWaitsInactiveWithoutActions) {
  // Given a time first, so that the 0 expected below proves a reset and not just an untouched
  // entry.
  entry_->SetNextTry(clock_.NowSeconds());
  End(GDeliveryResult::NotDelivered());
  EXPECT_TRUE(LoggedMessages().empty());
  EXPECT_FALSE(entry_->active());
  EXPECT_EQ(entry_->next_try(), 0);
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), "sent");
}

// The wait is the larger of the initial delay and 60 seconds: 0 and 2 give 60, 300 stays 300. No
// action runs and nothing is logged.
TEST_F(DeliveryEndingTest, APostponedFileStaysDueAfterItsInitialDelayButNotBeforeAMinute) {
  for (const auto& [initialdelay, wait] : {std::pair{0, 60}, std::pair{2, 60}, std::pair{300, 300}}) {
    // Made due now again, so that the wait of the round before cannot satisfy the check.
    entry_->SetNextTry(clock_.NowSeconds());
    End(GDeliveryResult::Postponed(), initialdelay);
    EXPECT_TRUE(LoggedMessages().empty());
    EXPECT_TRUE(entry_->active());
    EXPECT_EQ(entry_->next_try(), clock_.NowSeconds() + wait) << initialdelay;
    EXPECT_EQ(ReadFile(dir_ / "a.txt"), "sent");
  }
}

}  // namespace
