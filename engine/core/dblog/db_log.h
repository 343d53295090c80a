// DBLog: the rows of a log waiting for their table in the default database,
// and their flush. Any thread appends (AddNode); the application's
// collection and the end of the background thread write them in batches
// through the log's writer. Requests never wait for the database: rows that
// could not be written (the database away, the table's metadata not loaded
// yet, the time budget used up) wait for a later flush, at most
// LogQueue::kMaxRows of them. Database failures go to the error log, never
// to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/core/dblog/log_queue.h"
#include "engine/foundation/errors/exception_report.h"
#include "engine/foundation/errors/glog.h"

template <class Node, class Writer>
class DBLog {
 public:
  // A flush without force stops once the background run has lasted this long.
  static constexpr double kBudgetMs = 10000;
  // Milliseconds since the current background run started (0 when none runs).
  using RunTime = std::function<double()>;

  // `writer` may be null: the rows then wait. `name` begins the log's lines
  // in the error log.
  DBLog(const char* name, RunTime run_time, std::unique_ptr<Writer> writer)
      : name_(name), run_time_(std::move(run_time)), writer_(std::move(writer)) {}
  DBLog(const DBLog&) = delete;
  DBLog& operator=(const DBLog&) = delete;

  void AddNode(std::unique_ptr<Node> node) { queue_.Append(std::move(node)); }
  int64_t GetQueuedCount() { return queue_.GetSize(); }

 protected:
  // Writes the waiting rows (`force` ignores the time budget), frees the
  // rows the writer committed and keeps the rest in front of the rows queued
  // meanwhile; a failure goes to the error log, as does, in one line, the
  // number of rows dropped for room since the last flush. True when there
  // were rows and every one was written. The caller holds FlushLock().
  bool WriteQueued(bool force) {
    if (const int64_t dropped = queue_.TakeDropped()) {
      GLog::AppendError(GStr::Format("%s: %lld rows were dropped: at most %lld rows wait for the database", name_,
                                     static_cast<long long>(dropped),
                                     static_cast<long long>(LogQueue<Node>::kMaxRows)));
    }
    if (!writer_) return false;
    int64_t count = 0;
    std::unique_ptr<Node> chain = queue_.Detach(count);
    if (!chain) return false;
    int64_t written = 0;
    try {
      writer_->Write(*chain, [this, force] { return !force && run_time_() > kBudgetMs; }, written);
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      ReportToErrorLog(*owned);
    }
    for (int64_t freed = 0; freed < written && chain; ++freed) chain = std::move(chain->next);
    queue_.PutBack(std::move(chain), count - written);
    return written >= count;
  }
  std::mutex& FlushLock() { return flush_lock_; }
  Writer& GetWriter() { return *writer_; }

 private:
  const char* name_;
  RunTime run_time_;
  std::unique_ptr<Writer> writer_;
  // One flush at a time: the collection and the thread's end may overlap.
  std::mutex flush_lock_;
  LogQueue<Node> queue_;
};
