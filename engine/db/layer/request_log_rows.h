// RequestLogRows: the request log's writer. Each finished request becomes a
// row of "reqlog_row" on the default database context; its texts (client
// address and name, server, script, user agent, path, query, the referer's
// path and query, the log tag) are stored once each in "reqlog_string" and
// the row holds their ids (NULL for an empty text).
//
// The ids of texts met before are kept in memory for the writer's life. A
// new text is looked up, and inserted when absent, with the text bound as a
// parameter. Several processes writing one database meet only at the unique
// text of "reqlog_string": a duplicate insert (SQL state 23000) or a
// serialization failure (40001) is retried after a pause of 500 to 1499 ms,
// five attempts in all, then W031 (GExc) ends the flush. Because such a
// failure can cost the whole transaction, the rows written so far are
// committed before any text is looked up in the database.
//
// Used by the one thread that flushes its DBRequestLog.
#pragma once

#include <sql.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "common/refptr.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/core/dblog/log_writers.h"
#include "engine/foundation/text/gstr.h"

class GDBConn;
class GDBStmt;
class GDBTable;

class RequestLogRows final : public RequestLogWriter {
 public:
  // Texts longer than this are stored cut.
  static constexpr int kTextLimit = 900;
  static constexpr int kAttempts = 5;
  // The table `name` of the default context (null when there is none).
  using TableLookup = std::function<refptr<DBLayerTable>(const char* name)>;
  // Sleeps `ms` before a retry.
  using Pause = std::function<void(uint32_t ms)>;

  RequestLogRows(TableLookup tables, Pause pause);

  void Write(const RequestLogNode& first, const std::function<bool()>& out_of_time, int64_t& written) override;

  // The method's code in "reqlog_row": GET 0 ... UNLOCK 14 (case-sensitive),
  // 99 for any other.
  static int16_t MethodCode(const GStr& method);
  // The referer without "<server><script>" when that follows a scheme of at
  // most 8 characters; split at its first '?' (not at the first character)
  // into path and query.
  static void SplitReferer(const GStr& referer, const GStr& server_and_script, GStr& path, GStr& query);

  size_t GetKnownTexts() const { return ids_.size(); }

 private:
  // The id of `text` (cut to kTextLimit) in "reqlog_string"; 0 for "".
  // `before_lookup` runs before the database is asked.
  int32_t GetStringId(GDBConn& conn, GStr text, const std::function<void()>& before_lookup);
  // The SELECT and the INSERT of a text: a retried state comes back as the
  // failure's code; any other failure raises. `id` 0 when no row matched.
  static SQLRETURN LookUp(GDBConn& conn, const GStr& text, int32_t& id);
  static SQLRETURN Insert(GDBConn& conn, const GStr& text);

  TableLookup tables_;
  Pause pause_;
  std::unordered_map<std::string, int32_t> ids_;
};

// The pause of a production writer: a sleep of the calling thread.
void SleepBeforeRetry(uint32_t ms);
