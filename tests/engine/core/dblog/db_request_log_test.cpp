// The queues of the logs in the database: bounded (the oldest rows go, one
// error-log line tells how many), rows not written put back in front of the
// rows queued meanwhile, and a flush that stops at the time budget unless
// forced or at a failure, keeping what it did not commit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/dblog/db_request_log.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "tests/fakes/logged_test_environment.h"
#include "tests/fakes/text_count.h"

namespace {

std::unique_ptr<RequestLogNode> Row(const char* path) {
  auto row = std::make_unique<RequestLogNode>();
  row->path = path;
  return row;
}

// Only looks at the chain: each row owns the next one, so the caller must keep the first alive.
std::vector<std::string> Paths(const RequestLogNode* first) {
  std::vector<std::string> paths;
  for (const RequestLogNode* row = first; row; row = row->next.get()) paths.push_back(row->path.str());
  return paths;
}

TEST(RequestLogDbQueue, HoldsAtMostTheLimitDroppingTheOldestAndCountingThem) {
  LogQueue<RequestLogNode> queue;
  // Three rows over the limit push out rows 0, 1 and 2, so the chain starts at "3". TakeDropped
  // clears the count it answers, which is why the second call gives 0.
  for (int64_t i = 0; i < LogQueue<RequestLogNode>::kMaxRows + 3; ++i) {
    queue.Append(Row(std::to_string(i).c_str()));
  }
  EXPECT_EQ(queue.GetSize(), LogQueue<RequestLogNode>::kMaxRows);
  EXPECT_EQ(queue.TakeDropped(), 3);
  EXPECT_EQ(queue.TakeDropped(), 0);
  int64_t count = 0;
  std::unique_ptr<RequestLogNode> chain = queue.Detach(count);
  EXPECT_EQ(count, LogQueue<RequestLogNode>::kMaxRows);
  EXPECT_EQ(chain->path, "3") << "the oldest went";
}

TEST(RequestLogDbQueue, RowsPutBackGoInFrontOfTheRowsQueuedMeanwhile) {
  LogQueue<RequestLogNode> queue;
  queue.Append(Row("a"));
  queue.Append(Row("b"));
  int64_t count = 0;
  std::unique_ptr<RequestLogNode> chain = queue.Detach(count);
  queue.Append(Row("c"));
  queue.PutBack(std::move(chain), count);
  queue.Append(Row("d"));
  EXPECT_EQ(queue.GetSize(), 4);
  chain = queue.Detach(count);
  EXPECT_EQ(Paths(chain.get()), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Detach takes all rows at once, so a second call finds none: it answers null and sets `count`,
  // still 4 from the call before, to 0.
  EXPECT_EQ(queue.Detach(count), nullptr);
  EXPECT_EQ(count, 0);
}

// Writes as many rows as it is told, then raises when told to.
class ScriptedWriter : public RequestLogWriter {
 public:
  // `written` goes up row by row, so it is right even if an exception leaves the loop halfway. The
  // time is asked before each row, the first included, so a spent budget writes nothing at all.
  void Write(const RequestLogNode& first, const std::function<bool()>& out_of_time, int64_t& written) override {
    ++calls;
    for (const RequestLogNode* row = &first; row && !out_of_time(); row = row->next.get()) {
      // Raised before the row is recorded: with fail_after at 1 the first row is written and the
      // second raises. A negative value never raises.
      if (fail_after >= 0 && written == fail_after) throw new GFatalExc(new GErrMsg('D', 19), false);
      rows.push_back(row->path.str());
      ++written;
    }
  }
  int calls = 0;
  int64_t fail_after = -1;
  std::vector<std::string> rows;
};

class RequestLogDbFlush : public ::testing::Test, protected LoggedTestEnvironment {
 protected:
  // The log owns the writer, so `writer_` may be used only as long as `log_` lives. The clock
  // given to the log reads `run_time_ms_`, so a test moves the time by setting that field.
  RequestLogDbFlush() {
    auto writer = std::make_unique<ScriptedWriter>();
    writer_ = writer.get();
    log_ = std::make_unique<DBRequestLog>([this] { return run_time_ms_; }, std::move(writer));
  }
  void Queue(std::initializer_list<const char*> paths) {
    for (const char* path : paths) log_->AddNode(Row(path));
  }

  double run_time_ms_ = 0;
  ScriptedWriter* writer_;
  std::unique_ptr<DBRequestLog> log_;
};

TEST_F(RequestLogDbFlush, AnEmptyQueueAsksNothingOfTheWriter) {
  EXPECT_EQ(log_->Flush(false), 0);
  EXPECT_EQ(writer_->calls, 0);
}

TEST_F(RequestLogDbFlush, TheBudgetStopsAFlushUnlessForced) {
  Queue({"a", "b"});
  // One millisecond past the budget nothing is written and both rows stay queued; at exactly
  // kBudgetMs the flush still writes. A forced flush writes whatever the run time.
  run_time_ms_ = DBRequestLog::kBudgetMs + 1;
  log_->Flush(false);
  EXPECT_TRUE(writer_->rows.empty());
  EXPECT_EQ(log_->GetQueuedCount(), 2);
  run_time_ms_ = DBRequestLog::kBudgetMs;
  log_->Flush(false);
  EXPECT_EQ(writer_->rows, (std::vector<std::string>{"a", "b"})) << "the budget's last millisecond still writes";
  Queue({"c"});
  run_time_ms_ = 60000;
  log_->Flush(true);
  EXPECT_EQ(writer_->rows.back(), "c");
  EXPECT_EQ(log_->GetQueuedCount(), 0);
}

TEST_F(RequestLogDbFlush, AFailureIsReportedAndKeepsTheRowsNotCommitted) {
  Queue({"a", "b", "c"});
  // The writer takes "a" and raises at "b", so "b" and "c" go back to the queue. The exception
  // does not leave Flush, which answers 0 and puts it in the error log. The next flush starts at
  // "b".
  writer_->fail_after = 1;
  EXPECT_EQ(log_->Flush(false), 0);
  EXPECT_EQ(log_->GetQueuedCount(), 2);
  EXPECT_NE(ErrorLog().find("Exception 'GFatalExc':"), std::string::npos) << ErrorLog();
  writer_->fail_after = -1;
  log_->Flush(false);
  EXPECT_EQ(writer_->rows, (std::vector<std::string>{"a", "b", "c"})) << "nothing twice, nothing lost";
}

TEST_F(RequestLogDbFlush, RowsDroppedForRoomAreToldOnceByTheNextFlush) {
  // Five rows over the limit. The time is then set past the budget, so neither flush writes a row:
  // the first must tell of the loss all the same, and the second must not repeat it.
  for (int64_t i = 0; i < LogQueue<RequestLogNode>::kMaxRows + 5; ++i) log_->AddNode(Row("x"));
  run_time_ms_ = DBRequestLog::kBudgetMs + 1;
  log_->Flush(false);
  log_->Flush(false);
  const std::string errors = ErrorLog();
  EXPECT_EQ(CountOccurrences(errors, "Request log: 5 rows were dropped: at most 100000 rows wait for the database"), 1)
      << errors;
}

}  // namespace
