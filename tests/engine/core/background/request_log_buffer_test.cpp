#include "engine/core/background/request_log_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/logged_test_environment.h"

namespace {

// One step of a sequence: an append (position -1) or a rewrite, a flush, a
// close, or a request's start or end (`position`: its line).
struct Step {
  enum Kind { kWrite, kFlush, kClose, kBegin, kEnd } kind;
  std::string text;
  int64_t position = -1;
  int64_t result = -1;  // what a write answers
};

struct Sequence {
  const char* name;
  std::string file_before;
  std::vector<Step> steps;
  std::string file_after;
  std::vector<std::string> logged;  // parts of the error log
};

Step Append(std::string text, int64_t result) { return {Step::kWrite, std::move(text), -1, result}; }
Step Rewrite(int64_t position, std::string text) { return {Step::kWrite, std::move(text), position, position}; }
Step Flush() { return {Step::kFlush, "", -1, -1}; }
Step Close() { return {Step::kClose, "", -1, -1}; }
Step Begin() { return {Step::kBegin, "", -1, -1}; }
Step End(int64_t line) { return {Step::kEnd, "", line, -1}; }

const Sequence kSequences[] = {
    {"appends reach the file at a flush", "", {Append("a\n", 0), Append("bb\n", 2), Flush()}, "a\nbb\n", {}},
    {"a rewrite before the flush changes the line",
     "",
     {Append("GET /x ---\n", 0), Rewrite(7, "200"), Flush()},
     "GET /x 200\n",
     {}},
    {"a running request's rewrite after a flush is written again",
     "",
     {Begin(), Append("ab----\n", 0), Flush(), Rewrite(2, "cd"), Flush(), End(0)},
     "abcd--\n",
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
    {"a rewrite from before the close is reported and written directly",
     "",
     {Append("line1\n", 0), Close(), Rewrite(0, "LINE")},
     "LINE1\n",
     {"BackgroundThread::WriteRequestLog requested to update 4 bytes at offset 0,\n\tbut we currently only have "
      "offsets 6..6 buffered (current buffer size is 4096)\n\t(last flushed up to offset 6)"}},
    {"a flush keeps only the lines of running requests",
     "",
     {Begin(), Append("r1----\n", 0), Flush(), Begin(), Append("r2----\n", 7), End(0), Flush(), Rewrite(7, "Y"),
      Rewrite(0, "X"), Flush(), End(7), Close()},
     "X1----\nY2----\n",
     {"requested to update 1 bytes at offset 0,\n\tbut we currently only have offsets 7..14 buffered"}},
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
    dir_.Write("request_2026-12.log", sequence.file_before);
    dir_.Write("errors.log", "");
    GLog::Reset();
    {
      RequestLogBuffer buffer;
      for (const Step& step : sequence.steps) {
        switch (step.kind) {
          case Step::kWrite:
            EXPECT_EQ(buffer.WriteRequestLog(GStr(step.text.c_str()), step.position), step.result) << step.text;
            break;
          case Step::kFlush:
            buffer.FlushLogfiles();
            EXPECT_FALSE(buffer.HasUnwrittenText());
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
  EXPECT_EQ(buffer.WriteRequestLog(GStr("a\n"), -1), -1);
  EXPECT_EQ(buffer.WriteRequestLog(GStr("b"), 0), -1);
  EXPECT_FALSE(buffer.HasUnwrittenText());
}

TEST_F(RequestLogBufferTest, TheFileClosesOnlyWhenNoRequestRuns) {
  RequestLogBuffer buffer;
  buffer.BeginRequest();
  const int64_t line = buffer.WriteRequestLog(GStr("a\n"), -1);
  EXPECT_TRUE(buffer.HasUnwrittenText());
  EXPECT_FALSE(buffer.FlushOrClose(true)) << "a request runs: flushed only";
  EXPECT_EQ(ReadFile(LogFile()), "a\n");
  EXPECT_EQ(buffer.WriteRequestLog(GStr("A"), line), line) << "still buffered";
  buffer.EndRequest(line);
  EXPECT_FALSE(buffer.FlushOrClose(false)) << "not yet time to close";
  EXPECT_TRUE(buffer.FlushOrClose(true));
  EXPECT_EQ(ReadFile(LogFile()), "A\n");
}

}  // namespace
