/*
 * Turns the parts of a statement into a queued row, and on a flush writes the queue and sometimes
 * deletes old rows. Flush keeps the flush lock to its end, so one thread at a time uses
 * purge_time_, which has no lock of its own. PurgeWhenDue relies on that and is called only from
 * there.
 */
#include "engine/core/dblog/db_query_log.h"

#include <algorithm>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/time/clock.h"

void DBQueryLog::AddNode(const GStr& time_stamp, int32_t duration_ms, const GStr& query, const GStr& location,
                         const GStr& request_start) {
  auto node = std::make_unique<QueryLogNode>();
  node->time_stamp = time_stamp;
  node->duration = duration_ms;
  node->query = query;
  node->location = location;
  node->request_start = request_start;
  DBLog::AddNode(std::move(node));
}

int DBQueryLog::Flush(bool force) {
  std::lock_guard<std::mutex> one_flush(FlushLock());
  if (GetQueuedCount() == 0) return 0;
  if (purge_time_ == 0) purge_time_ = platform::Now() + kFirstPurgeSeconds;
  if (WriteQueued(force)) PurgeWhenDue();
  return 0;
}

void DBQueryLog::PurgeWhenDue() {
  const int64_t now = platform::Now();
  if (now < purge_time_) return;
  TraceLine("Removing logged queries older than 30 days");
  try {
    GetWriter().Purge(MonthBefore(now));
    // Moved on only after Purge succeeded: when it raises, the old time stands, and the next
    // complete flush tries again.
    purge_time_ = now + kPurgeIntervalSeconds;
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    ReportToErrorLog(*owned);
  }
}

GStr DBQueryLog::MonthBefore(int64_t now) {
  GDateTime time;
  time.SetTime(now);
  int month = time.GetMonth() - 1;
  int year = time.GetYear();
  if (month < 1) {
    month = 12;
    --year;
  }
  // 31 March gives month 2 and min(31, 28) = 28 February, or 29 in a leap year; 15 January gives
  // 15 December of the year before.
  const int day = std::min(time.GetDay(), GDateTime::DaysInMonth(month, year));
  time.SetDayNumber(GDateTime::DateToDays(day, month, year));
  return time.Format(nullptr, 3);
}
