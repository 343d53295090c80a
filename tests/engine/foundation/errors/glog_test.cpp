/*
 * Checks the error log and the request log: the form of a line, the dropping of repeats, the way
 * files are opened and released, and where a message goes when no file takes it. AppendError
 * builds a line from the clock, the thread and the served request, writes it to the file named by
 * the application's pattern, and otherwise turns to standard error and syslog. A stream taken from
 * OpenErrorLog or AppendRequest is held until the matching release. Open files, the last message
 * and the lost lines are state of the process, so the fixture resets GLog after each test. The
 * last tests check the retries of OpenSharedFile.
 */
#include "engine/foundation/errors/glog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/hooks/error_log_sink.h"
#include "engine/foundation/system/open_shared_file.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/text/codepage.h"
#include "platform/service/event_log.h"
#include "platform/base/last_error.h"
#include "platform/threads/thread_id.h"
#include "tests/fakes/capture_stderr.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_request.h"
#include "tests/fakes/syslog_receiver.h"
#include "tests/fakes/test_application.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/text_count.h"

namespace {

class GLogTest : public ::testing::Test {
 protected:
  // The clock starts with 123456 microseconds, which a log line shows as .123. The time zone is
  // fixed so that local times read the same on any machine.
  GLogTest() : clock_(2026, 12, 10, 19, 45, 10, 123456), use_clock_(clock_), app_(GStr(dir_.path().c_str())), use_app_(app_) {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // The body of a destructor runs before the members are destroyed, so GLog lets go of its files
  // while the directory, the clock and the application still exist.
  ~GLogTest() override { GLog::Reset(); }

  // The name holds the month in which the clock starts; a test that moves into another month has
  // to read that month's file.
  std::string MonthLog() const { return ReadFile(dir_ / "error_2026-12.log"); }
  std::string Thread() const { return GStr::Format("{%lX}", platform::CurrentThreadId()).str(); }
  // A message of its own for each test: the repeat check spans tests.
  GStr Unique(const char* text) const {
    return GStr::Format("%s (%s)", text, ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Members are built in this order and destroyed in reverse. The directory comes first because
  // the application takes its path, and each scoped object follows what it installs, so it is
  // taken out of use before that is destroyed.
  TempDir dir_;
  FakeClock clock_;
  ScopedClock use_clock_;
  TestApplication app_;
  ScopedApplication use_app_;
};

TEST_F(GLogTest, WritesUnderTheMonthlyNameInTheLineForm) {
  const GStr message = Unique("hello");
  GLog::AppendError(message);
  EXPECT_EQ(MonthLog(), "[2026-12-10 19:45:10.123 " + Thread() + "] " + message.str() + "\n");
  // Logging also brings the application's time, in whole seconds, up to the clock.
  EXPECT_EQ(app_.current_time, clock_.NowMicros() / 1000000);
  GLog::AppendError(GStr("caf\xE9"));  // the file keeps the system code page
  EXPECT_NE(MonthLog().find("] caf\xE9\n"), std::string::npos);
}

TEST_F(GLogTest, ALineWhileServingARequestNamesItsPathQueryAndLocation) {
  refptr<FakeRequest> request = new FakeRequest("/a/b.zml", "x=1");
  ScopedRequest serve(request, GStr("b.zml, line 3"));
  const GStr message = Unique("in request");
  GLog::AppendError(message);
  // With a request in the header the message starts on a line of its own, so such an entry takes
  // two lines.
  EXPECT_EQ(MonthLog(), "[2026-12-10 19:45:10.123 " + Thread() + " /a/b.zml?x=1, while processing b.zml, line 3]\n" +
                            message.str() + "\n");
}

TEST_F(GLogTest, ARequestWithoutPathKeepsTheMessageOnTheLine) {
  refptr<FakeRequest> request = new FakeRequest();
  ScopedRequest serve(request);
  const GStr message = Unique("no path");
  GLog::AppendError(message);
  EXPECT_EQ(MonthLog(), "[2026-12-10 19:45:10.123 " + Thread() + "] " + message.str() + "\n");
}

// The 5 s are the monotonic clock's: a wall clock set ahead or back neither
// shortens nor stretches them.
TEST_F(GLogTest, ARepeatWithinFiveSecondsIsDropped) {
  const GStr message = Unique("again");
  GLog::AppendError(message);
  // One millisecond short of the limit, so this second call is a repeat.
  clock_.AdvanceMs(4999);
  GLog::AppendError(message);
  clock_.SetNowMicros(clock_.NowMicros() + 3600LL * 1000000);  // the wall clock an hour ahead
  GLog::AppendError(message);                                // still 4.999 s: a repeat
  clock_.SetNowMicros(clock_.NowMicros() - 2 * 3600LL * 1000000);  // and two hours back
  clock_.AdvanceMs(1);
  // The repeats dropped in between did not restart the 5 s, or this one would be dropped as well.
  GLog::AppendError(message);  // 5 s after the first
  clock_.AdvanceMs(10);
  GLog::AppendError(message);
  // Two of the five calls are written. The second carries the wall clock: 19:45:10.123 plus 5 s,
  // plus one hour, minus two hours, gives 18:45:15.123.
  const std::string log = MonthLog();
  EXPECT_EQ(log, "[2026-12-10 19:45:10.123 " + Thread() + "] " + message.str() + "\n" + "[2026-12-10 18:45:15.123 " +
                     Thread() + "] " + message.str() + "\n");
}

// Without a log directory that is a full path, a relative pattern names no
// file: nothing is written wherever the process happens to run.
TEST_F(GLogTest, ARelativeNameWithoutAFullLogDirectoryWritesNothingIntoTheWorkingDirectory) {
  TempDir working;
  // The directory exists below the working directory, so a file would really appear there if
  // "logs" were taken as relative to it.
  std::filesystem::create_directory(working / "logs");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(working.path());
  // System texts are in Windows-1252 and standard error gets UTF-8, so the expected text is
  // converted first.
  const std::string because = platform::Cp1252ToUtf8(GetErrorText(platform::kErrorPathNotFound).view());
  for (const char* directory : {"", "logs"}) {
    SCOPED_TRACE(std::string("log directory '") + directory + "'");
    app_.log_directory = GStr(directory);
    const GStr message = Unique(directory);
    CaptureStderr captured;
    GLog::AppendError(message);
    GLog::AppendErrorDirect(message);
    FILE* request_log = GLog::AppendRequest();
    EXPECT_EQ(request_log, nullptr);
    // Should a stream come back after all, it is released so that the hold does not reach the next
    // round.
    if (request_log) GLog::ReleaseRequestLog();
    EXPECT_EQ(GLog::ErrorLogFileName(), GStr());
    const std::string err = captured.Text();
    // The name as the clock expands it, though no directory makes it whole.
    EXPECT_NE(err.find("Unable to open logfile 'error_2026-12.log': " + because), std::string::npos) << err;
    EXPECT_NE(err.find(message.str() + "\n"), std::string::npos) << err;
  }
  std::filesystem::current_path(previous);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(working.path())) {
    left.push_back(entry.path().lexically_relative(working.path()).string());
  }
  // Only the directory made by the test itself may be left.
  EXPECT_EQ(left, std::vector<std::string>{"logs"});
}

TEST_F(GLogTest, OnlyTheFirst256CharactersDecideARepeat) {
  // The first two messages differ only after character 256, so the second is a repeat. The third
  // has 255 times x and then y, differs at character 256 and is written.
  const std::string head(256, 'x');
  GLog::AppendError(GStr((head + "one").c_str()));
  GLog::AppendError(GStr((head + "two").c_str()));
  GLog::AppendError(GStr((head.substr(1) + "y").c_str()));
  const std::string log = MonthLog();
  EXPECT_NE(log.find(head + "one\n"), std::string::npos);
  EXPECT_EQ(log.find("two"), std::string::npos);
  EXPECT_NE(log.find(head.substr(1) + "y\n"), std::string::npos);
}

TEST_F(GLogTest, TheErrorLogStaysOpenWhileUsedAndFollowsTheMonth) {
  // Each open adds a hold and each close takes one away: 1, 2, 1, then 2 with the clock in
  // January, then 1 and 0. Only at 0 is the file given up, so the message after that opens the
  // file of the new month.
  FILE* first = GLog::OpenErrorLog();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GLog::OpenErrorLog(), first);
  GLog::CloseErrorLog();
  clock_.AdvanceMs(31LL * 24 * 3600 * 1000);
  EXPECT_EQ(GLog::OpenErrorLog(), first) << "still open: the month changes at the next open";
  GLog::CloseErrorLog();
  GLog::CloseErrorLog();
  GLog::AppendError(Unique("january"));
  EXPECT_NE(ReadFile(dir_ / "error_2027-01.log").find("january"), std::string::npos);
}

TEST_F(GLogTest, AReleaseLeftOverFromBeforeAResetChangesNothing) {
  FILE* held = GLog::OpenErrorLog();
  ASSERT_NE(held, nullptr);
  ASSERT_NE(GLog::AppendRequest(), nullptr);
  GLog::Reset();
  // The holder's stream is still its own to write to (the address sanitizer
  // catches a write to a stream closed under it).
  EXPECT_GT(fprintf(held, "written by a holder from before the restart\n"), 0);
  fflush(held);
  // After the reset nothing is held any more. These two calls must not push the holds below zero,
  // or the opens that follow would be counted wrongly.
  GLog::CloseErrorLog();  // the holders from before the restart let go late
  GLog::ReleaseRequestLog();
  const GStr message = Unique("after restart");
  GLog::AppendError(message);
  EXPECT_NE(MonthLog().find(message.str()), std::string::npos) << "the next message still reaches the file";
  FILE* file = GLog::AppendRequest();
  ASSERT_NE(file, nullptr);
  GLog::ReleaseRequestLog();
}

TEST_F(GLogTest, TheFoundationsFailureLinesReachTheLogOnceInstalled) {
  SetErrorLogSink(&GLog::AppendError);
  AppendErrorLog(Unique("lock wait failed"));
  // The sink is global, so it is taken out again before the test ends.
  SetErrorLogSink(nullptr);
  EXPECT_NE(MonthLog().find("] lock wait failed"), std::string::npos);
}

TEST_F(GLogTest, ThreadsLoggingAtOnceEachGetWholeLines) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing it. Each message is
    // different, so the repeat check drops none and 8 threads with 50 messages give 400 lines.
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) GLog::AppendError(GStr::Format("thread %d message %d", t, i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(MonthLog());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.rfind("[2026-12-10 19:45:10.123 {", 0), 0u) << line;
    EXPECT_NE(line.find("}] thread "), std::string::npos) << line;
  }
  EXPECT_EQ(count, 400);
}

TEST_F(GLogTest, AppendErrorDirectWritesWithoutTheRepeatCheck) {
  const GStr message = Unique("closing");
  GLog::AppendErrorDirect(message);
  GLog::AppendErrorDirect(message);
  const std::string line = "[2026-12-10 19:45:10.123 " + Thread() + "] " + message.str() + "\n";
  EXPECT_EQ(MonthLog(), line + line);
  // An empty pattern means no file, so the third call leaves the log as it was.
  app_.error_pattern = "";
  GLog::AppendErrorDirect(message);
  EXPECT_EQ(MonthLog(), line + line);
}

TEST_F(GLogTest, WithoutAFileTheMessageGoesToSyslogAndStandardError) {
  // The receiver has to stand before the first message, or syslog would count as unreachable.
  SyslogReceiver syslog;
  app_.log_directory = GStr((dir_ / "missing/below").c_str());
  const GStr message = Unique("lost file \xE9t\xE9");  // Windows-1252 "été"
  CaptureStderr captured;
  GLog::AppendError(message);
  const std::string utf8_message = platform::Cp1252ToUtf8(message.view());
  const std::vector<std::string> messages = syslog.Messages();
  // The reason why the file could not be opened comes first, then the message itself.
  ASSERT_EQ(messages.size(), 2u);
  // A syslog priority is the facility times 8 plus the severity: 3 for daemons and 3 for errors
  // give 27.
  EXPECT_EQ(messages[0].substr(0, 4), "<27>");
  EXPECT_NE(messages[0].find(" Strovane["), std::string::npos);
  const std::string because = platform::Cp1252ToUtf8(GetErrorText(platform::kErrorFileNotFound).view());
  EXPECT_NE(messages[0].find("]: Unable to open logfile '" + dir_ / "missing/below/error_2026-12.log" + "': " + because),
            std::string::npos)
      << messages[0];
  EXPECT_EQ(messages[1].substr(messages[1].size() - utf8_message.size()), utf8_message);
  const std::string err = captured.Text();
  EXPECT_NE(err.find(utf8_message + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Unable to open logfile"), std::string::npos);
  // This complaint belongs to the case where syslog cannot be reached.
  EXPECT_EQ(err.find("Could not register"), std::string::npos);

  app_.log_directory = GStr(dir_.path().c_str());
  // The first line that reaches a file again is preceded by a note of what was lost, here the one
  // message above.
  GLog::AppendError(Unique("found again"));
  EXPECT_NE(MonthLog().find("] 1 error-log line(s) could not be written to this file since 2026-12-10 19:45:10"),
            std::string::npos)
      << MonthLog();
}

// A file that takes no more (a full disk): each line it refuses goes to
// standard error and syslog and is counted; the next line that reaches the
// file says how many were lost since when.
TEST_F(GLogTest, LinesAFullDiskRefusesAreCountedAndNotedWhenItTakesAgain) {
  SyslogReceiver syslog;
  const GLog::LostLines before = GLog::GetLostLines();
  // On Linux this device can be opened but refuses each write for lack of space, so the failure
  // comes from writing and not from opening.
  app_.error_pattern = "/dev/full";
  const GStr first = Unique("refused once");
  const GStr second = Unique("refused twice");
  {
    CaptureStderr captured;
    GLog::AppendError(first);
    clock_.AdvanceMs(1000);
    GLog::AppendError(second);
    const std::string err = captured.Text();
    EXPECT_NE(err.find(first.str() + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find(second.str() + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Unable to write logfile '/dev/full': "), std::string::npos) << err;
  }
  // Each of the two lines sends the reason and the message, which makes four.
  EXPECT_EQ(syslog.Messages().size(), 4u);
  const GLog::LostLines lost = GLog::GetLostLines();
  EXPECT_EQ(lost.count, before.count + 2);
  // The time is that of the first lost line. Only if none was lost before does it belong to this
  // test, and then it lies one second back.
  if (before.count == 0) {
    EXPECT_EQ(lost.since, clock_.NowMicros() / 1000000 - 1);
  }

  app_.error_pattern = "error_%Y-%m.log";
  const GStr after = Unique("taken");
  GLog::AppendError(after);
  // The note is a line of its own before the message. It carries the present time, 19:45:11, and
  // names 19:45:10 as the start of the loss.
  EXPECT_EQ(MonthLog(), "[2026-12-10 19:45:11.123 " + Thread() +
                            "] 2 error-log line(s) could not be written to this file since 2026-12-10 19:45:10; they "
                            "went to standard error and syslog\n[2026-12-10 19:45:11.123 " +
                            Thread() + "] " + after.str() + "\n");
  GLog::AppendError(Unique("and on"));
  EXPECT_EQ(CountOccurrences(MonthLog(), "could not be written"), 1) << "told once";
}

TEST_F(GLogTest, AnEmptyPatternWritesNoFileAndSaysNothingAboutIt) {
  SyslogReceiver syslog;
  app_.error_pattern = "";
  CaptureStderr captured;
  const GStr message = Unique("patternless");
  GLog::AppendError(message);
  const std::vector<std::string> messages = syslog.Messages();
  // One message and no reason: an empty pattern is a setting, not a failure to open a file.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(message.str()), std::string::npos);
  EXPECT_EQ(captured.Text(), message.str() + "\n");
  EXPECT_EQ(MonthLog(), "");
}

// A failure its caller tells the console itself: without a file, syslog
// alone gets it, and standard error nothing at all.
TEST_F(GLogTest, AQuietLineWithoutAFileGoesToSyslogAlone) {
  SyslogReceiver syslog;
  app_.error_pattern = "";
  CaptureStderr captured;
  const GStr message = Unique("told by the host");
  GLog::AppendErrorQuietly(message);
  const std::vector<std::string> messages = syslog.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(message.str()), std::string::npos);
  // AppendError would have printed the message here, as the test before this one shows.
  EXPECT_EQ(captured.Text(), "");
  app_.error_pattern = "error_%Y-%m.log";
  GLog::AppendErrorQuietly(Unique("with a file"));
  EXPECT_NE(MonthLog().find("] with a file"), std::string::npos) << "a file takes it as any other";
}

TEST_F(GLogTest, WithoutSyslogStandardErrorStillGetsTheMessage) {
  TempDir nowhere;
  // No socket exists under this name, so sending to syslog fails.
  platform::SetSyslogPath(nowhere / "no-socket");
  app_.error_pattern = "";
  CaptureStderr captured;
  const GStr message = Unique("no syslog");
  GLog::AppendError(message);
  platform::SetSyslogPath("");
  // The message is printed before the complaint about syslog, so it does not depend on syslog
  // working.
  EXPECT_EQ(captured.Text(), message.str() + "\nCould not register event source Strovane, error 2\n");
}

TEST_F(GLogTest, TheRequestLogIsCreatedOnceAndReopenedWithoutLosingIt) {
  FILE* file = GLog::AppendRequest();
  ASSERT_NE(file, nullptr);
  // The second call returns the same stream but adds a hold, so two releases follow before the
  // file is opened anew.
  EXPECT_EQ(GLog::AppendRequest(), file);
  fputs("row 1\n", file);
  GLog::ReleaseRequestLog();
  GLog::ReleaseRequestLog();
  file = GLog::AppendRequest();
  ASSERT_NE(file, nullptr);
  fseek(file, 0, SEEK_SET);
  fputs("row 2\n", file);  // appended wherever the stream stood
  GLog::ReleaseRequestLog();
  // Both rows are there: opening the file again did not truncate it, and moving the stream to the
  // start did not make the second row overwrite the first.
  EXPECT_EQ(ReadFile(dir_ / "request_2026-12.log"), "row 1\nrow 2\n");
}

TEST_F(GLogTest, ARequestLogThatCannotBeWrittenIsLogged) {
  app_.request_pattern = GStr((dir_ / "none/request.log").c_str());
  EXPECT_EQ(GLog::AppendRequest(), nullptr);
  // A request log that cannot be opened is reported in the error log, which still works because it
  // has a pattern of its own.
  EXPECT_NE(MonthLog().find("] GLog::AppendRequest: Cannot write to '" + dir_ / "none/request.log" + "': "),
            std::string::npos)
      << MonthLog();
  app_.request_pattern = "";
  EXPECT_EQ(GLog::AppendRequest(), nullptr);
}

// No fixture and so no application: there is no pattern to name a file, and the message goes
// straight to syslog and standard error without a line about a missing file.
TEST(GLogWithoutApplicationTest, HasNoFileAndUsesTheEventLog) {
  SyslogReceiver syslog;
  CaptureStderr captured;
  EXPECT_EQ(GLog::OpenErrorLog(), nullptr);
  EXPECT_EQ(GLog::AppendRequest(), nullptr);
  GLog::AppendError(GStr("no application here"));
  EXPECT_EQ(syslog.Messages().size(), 1u);
  EXPECT_EQ(captured.Text(), "no application here\n");
}

TEST(OpenSharedFileTest, RetriesWhileTooManyFilesAreOpen) {
  TempDir dir;
  const GStr path((dir / "f.txt").c_str());
  struct rlimit saved;
  getrlimit(RLIMIT_NOFILE, &saved);
  struct rlimit low = saved;
  // A low limit lets a few dozen open files use up the process's descriptors. The old limit is
  // saved first and set again at the end, since it holds for the tests that follow too.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<FILE*> hogs;
  while (FILE* hog = fopen("/dev/null", "r")) hogs.push_back(hog);
  int waits = 0;
  // The callback runs between two attempts. On its third call it closes one file, so the next
  // attempt finds a free descriptor and succeeds after three waits.
  FILE* opened = OpenSharedFile(path, "w", [&] {
    if (++waits == 3) {
      fclose(hogs.back());
      hogs.pop_back();
    }
  });
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(waits, 3);
  if (opened) fclose(opened);
  int gave_up_after = 0;
  while (FILE* hog = fopen("/dev/null", "r")) hogs.push_back(hog);
  EXPECT_EQ(OpenSharedFile(path, "w", [&] { ++gave_up_after; }), nullptr);
  // Nothing is freed this time, and the function gives up after 31 waits instead of trying for
  // ever.
  EXPECT_EQ(gave_up_after, 31);
  for (FILE* hog : hogs) fclose(hog);
  setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(OpenSharedFileTest, OtherFailuresEndAtOnce) {
  int waits = 0;
  // A missing directory will not appear by waiting, so the call fails without a single wait and
  // leaves the reason as the last error.
  EXPECT_EQ(OpenSharedFile(GStr("/nonexistent-dir/x"), "r", [&] { ++waits; }), nullptr);
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

}  // namespace
