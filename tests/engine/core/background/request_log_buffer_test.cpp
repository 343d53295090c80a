/*
 * Runs a RequestLogBuffer against a real log file and compares the bytes that arrive there. A
 * table of step sequences drives it on one thread; the other tests cover a missing log, closing
 * while a request runs, a device that refuses writes, and several threads writing while another
 * flushes. An append answers a position counted on from the length of the existing file, and that
 * position is what a later rewrite or the end of the request names. A line can be rewritten only
 * while it is still buffered, so much here turns on when a flush may let it go.
 */
#include "engine/core/background/request_log_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/logged_test_environment.h"
#include "tests/fakes/text_count.h"

namespace {

// One step of a sequence: an append (position -1) or a rewrite, a flush, a
// close, a request's start or end (`position`: its line), or an operator
// emptying the file.
struct Step {
  enum Kind { kWrite, kFlush, kClose, kBegin, kEnd, kEmpty } kind;
  std::string text;
  int64_t position = -1;
  int64_t result = -1;  // what a write answers
};

// `file_before` is in the file before the buffer exists. Each part in `logged` must occur in the
// error log, and an empty list demands that the error log stays empty.
struct Sequence {
  const char* name;
  std::string file_before;
  std::vector<Step> steps;
  std::string file_after;
  std::vector<std::string> logged;  // parts of the error log
};

Step Append(std::string text, int64_t result) { return {Step::kWrite, std::move(text), -1, result}; }
// A rewrite expects its own position as the answer. One that comes too late is given the same
// answer, so only the error log tells that it was left out.
Step Rewrite(int64_t position, std::string text) { return {Step::kWrite, std::move(text), position, position}; }
Step Flush() { return {Step::kFlush, "", -1, -1}; }
Step Close() { return {Step::kClose, "", -1, -1}; }
Step Begin() { return {Step::kBegin, "", -1, -1}; }
Step End(int64_t line) { return {Step::kEnd, "", line, -1}; }
Step Empty() { return {Step::kEmpty, "", -1, -1}; }

// One byte more than the limit, so this text alone is already too much to hold. It has to stand
// above kSequences, which copies it: globals of one file are initialised in the order of their
// definitions.
const std::string kHeld(RequestLogBuffer::kHoldLimit + 1, 'h');

// Positions count bytes. In the case of the running request "r1----\n" takes 0 to 6, so the second
// line starts at 7, and a rewrite at 2 turns r1---- into r1cd--. The flush before it must hold
// back both lines although the second has ended, since the first still runs. After the file was
// emptied the positions go on from 2, although "b\n" then stands at the file's first byte.
const Sequence kSequences[] = {
    {"appends reach the file at a flush", "", {Append("a\n", 0), Append("bb\n", 2), Flush()}, "a\nbb\n", {}},
    {"a rewrite before the flush changes the line",
     "",
     {Append("GET /x ---\n", 0), Rewrite(7, "200"), Flush()},
     "GET /x 200\n",
     {}},
    {"a running request's line waits for its end, and the lines after it",
     "",
     {Begin(), Append("r1----\n", 0), Begin(), Append("r2----\n", 7), End(7), Flush(), Rewrite(2, "cd"), End(0),
      Flush()},
     "r1cd--\nr2----\n",
     {}},
    {"positions continue the existing file",
     "old\n",
     {Append("new\n", 4), Rewrite(4, "NEW"), Close()},
     "old\nNEW\n",
     {}},
    {"closing writes the rest; the next append opens at the end",
     "",
     {Append("a\n", 0), Close(), Append("b\n", 2), Close()},
     "a\nb\n",
     {}},
    {"a file emptied by an operator goes on at its new end",
     "",
     {Append("a\n", 0), Flush(), Empty(), Append("b\n", 2), Flush(), Append("c\n", 4), Close()},
     "b\nc\n",
     {}},
    {"a rewrite of text in the file already is reported and left out",
     "",
     {Append("line1\n", 0), Close(), Rewrite(0, "LINE")},
     "line1\n",
     {"BackgroundThread::WriteRequestLog requested to update 4 bytes at offset 0,\n\tbut we currently only have "
      "offsets 6..6 buffered (current buffer size is 4096)\n\t(last flushed up to offset 6)"}},
    {"too much behind a running request's line is written without waiting",
     "",
     {Begin(), Append("r---\n", 0), Append(kHeld, 5), Flush(), Rewrite(0, "R"), End(0), Close()},
     "r---\n" + kHeld,
     {"requested to update 1 bytes at offset 0,\n\tbut we currently only have offsets " +
      std::to_string(5 + kHeld.size()) + ".."}},
    {"a line grows the buffer past its step",
     "",
     {Append(std::string(5000, 'x'), 0), Rewrite(4999, "y"), Close()},
     std::string(4999, 'x') + "y",
     {}},
};

class RequestLogBufferTest : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  std::string LogFile() const { return dir_ / "request_2026-12.log"; }
};

TEST_F(RequestLogBufferTest, SequencesGiveExactFileBytes) {
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.name);
    // Both files are written afresh for each sequence: the log because positions go on from its
    // length, the error log so that messages of an earlier sequence are not counted for this one.
    dir_.Write("request_2026-12.log", sequence.file_before);
    dir_.Write("errors.log", "");
    GLog::Reset();
    {
      // The buffer lives for one sequence only, and its scope ends before the file is read and
      // compared.
      RequestLogBuffer buffer;
      for (const Step& step : sequence.steps) {
        switch (step.kind) {
          case Step::kWrite:
            EXPECT_EQ(buffer.WriteRequestLog(GStr(step.text.c_str()), step.position), step.result) << step.text;
            break;
          case Step::kFlush:
            buffer.FlushLogfiles();
            break;
          case Step::kClose:
            buffer.CloseLogfiles();
            break;
          case Step::kBegin:
            buffer.BeginRequest();
            break;
          case Step::kEnd:
            buffer.EndRequest(step.position);
            break;
          case Step::kEmpty:
            dir_.Write("request_2026-12.log", "");
            break;
        }
      }
      buffer.FlushLogfiles();
    }
    EXPECT_EQ(ReadFile(LogFile()), sequence.file_after);
    for (const std::string& part : sequence.logged) EXPECT_NE(ErrorLog().find(part), std::string::npos) << ErrorLog();
    if (sequence.logged.empty()) {
      EXPECT_EQ(ErrorLog(), "");
    }
  }
}

TEST_F(RequestLogBufferTest, WithoutARequestLogEveryWriteAnswersMinusOne) {
  log_app_.request_pattern = GStr("");
  GLog::Reset();
  RequestLogBuffer buffer;
  // Neither write keeps anything to flush. The answer -1 cannot be taken for a position, as the
  // first append to an empty file answers 0.
  EXPECT_EQ(buffer.WriteRequestLog(GStr("a\n"), -1), -1);
  EXPECT_EQ(buffer.WriteRequestLog(GStr("b"), 0), -1);
  EXPECT_FALSE(buffer.HasUnwrittenText());
}

TEST_F(RequestLogBufferTest, TheFileClosesOnlyWhenNoRequestRuns) {
  // FlushOrClose answers whether it closed the file. Its argument asks for closing, but a running
  // request overrules that, and the line of that request stays rewritable. Once the request has
  // ended, false writes the line and keeps the file open, and true then closes it.
  RequestLogBuffer buffer;
  buffer.BeginRequest();
  const int64_t line = buffer.WriteRequestLog(GStr("a\n"), -1);
  EXPECT_TRUE(buffer.HasUnwrittenText());
  EXPECT_FALSE(buffer.FlushOrClose(true)) << "a request runs: flushed only";
  EXPECT_EQ(ReadFile(LogFile()), "") << "its line waits for it";
  EXPECT_EQ(buffer.WriteRequestLog(GStr("A"), line), line) << "still buffered";
  buffer.EndRequest(line);
  EXPECT_FALSE(buffer.FlushOrClose(false)) << "not yet time to close";
  EXPECT_EQ(ReadFile(LogFile()), "A\n");
  EXPECT_FALSE(buffer.HasUnwrittenText());
  EXPECT_TRUE(buffer.FlushOrClose(true));
}

// A disk that takes nothing: said once, not at every flush.
TEST_F(RequestLogBufferTest, AFileThatTakesNothingIsReportedOnce) {
  // On Linux /dev/full can be opened, but each write to it fails for lack of space, so the failure
  // comes from the write itself. HasUnwrittenText is false after each flush: the text is given up,
  // not kept for another try.
  log_app_.request_pattern = GStr("/dev/full");
  GLog::Reset();
  RequestLogBuffer buffer;
  for (const char* text : {"a\n", "b\n"}) {
    buffer.WriteRequestLog(GStr(text), -1);
    buffer.FlushLogfiles();
    EXPECT_FALSE(buffer.HasUnwrittenText());
  }
  EXPECT_EQ(CountOccurrences(ErrorLog(), "Unable to write the request log '/dev/full': "), 1) << ErrorLog();
}

// Requests append and rewrite their lines while the background thread
// flushes (the file is written outside the buffer's lock): every line
// reaches the file once, whole, with its rewrite, and lines of one thread
// keep their order.
TEST_F(RequestLogBufferTest, ConcurrentRequestsAndFlushesLoseNoLine) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  RequestLogBuffer buffer;
  std::atomic<int> finished{0};
  std::vector<std::thread> requests;
  for (int t = 0; t < kThreads; ++t) {
    requests.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        buffer.BeginRequest();
        const std::string text = "t" + std::to_string(t) + " " + std::to_string(i) + " ---\n";
        const int64_t line = buffer.WriteRequestLog(GStr(text.c_str()), -1);
        // The status stands 4 bytes before the end of the text, three dashes and the newline. For
        // "t0 7 ---\n", 9 bytes long, the rewrite goes to line + 5. It has to come before
        // EndRequest, which lets a flush take the line.
        buffer.WriteRequestLog(GStr("200"), line + static_cast<int64_t>(text.size()) - 4);
        buffer.EndRequest(line);
      }
      finished.fetch_add(1);
    });
  }
  while (finished.load() < kThreads) buffer.FlushOrClose(false);
  for (std::thread& request : requests) request.join();
  buffer.CloseLogfiles();

  std::istringstream file(ReadFile(LogFile()));
  // `next` holds for each thread the index its next line must show, so a lost, doubled or swapped
  // line fails at that line. Lines missing at a thread's end show only in the total, 4 * 500 =
  // 2000.
  std::vector<int> next(kThreads, 0);
  int lines = 0;
  for (std::string line; std::getline(file, line); ++lines) {
    int thread = -1;
    int index = -1;
    char status[8] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "t%d %d %3s", &thread, &index, status), 3) << line;
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
    EXPECT_EQ(index, next[thread]++) << line;
    EXPECT_STREQ(status, "200") << line;
  }
  EXPECT_EQ(lines, kThreads * kLines);
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
