/*
 * Turns a failed ODBC call into a record that outlives the call. The constructors run Init, which
 * either takes a fixed message for a return code without diagnostics or collects states, native
 * codes and masked texts from the driver's records. The statement form then tests the collected
 * states to decide whether the connection is broken. Later HasState answers questions from the
 * same lists, and GetErrMsg derives the coded error from them once, searching the SQL for a table
 * name when a constraint was violated.
 */
#include "engine/db/connection/gdberror.h"

#include <cstdlib>
#include <vector>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/dialect/odbc_diagnostics.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/dialect/utf8_text.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/model/regexp_match.h"
#include "engine/values/model/zen_item.h"

namespace {

void Trace(const GStr& line) {
  if (Tracer().Active()) Tracer().WriteLine(line);
}

// The message of a return code that comes without diagnostics; null for the others.
const char* FixedMessage(SQLRETURN rc) {
  switch (rc) {
    case SQL_SUCCESS: return "SQL_SUCCESS";
    case SQL_STILL_EXECUTING: return "Function is still executing";
    case SQL_NEED_DATA: return "Parameter data value needed";
    case SQL_NO_DATA: return "No data found";
    case SQL_INVALID_HANDLE: return "Invalid handle";
    default: return nullptr;
  }
}

// The entries of a list separated by runs of any of `separators`.
std::vector<GStr> SplitList(const GStr& list, const char* separators) {
  std::vector<GStr> entries;
  int start = 0;
  // Tokenize moves `start` past the entry it returns and makes it negative when none is left,
  // which ends the loop.
  for (GStr entry = list.Tokenize(separators, start); start >= 0; entry = list.Tokenize(separators, start)) {
    entries.push_back(entry);
  }
  return entries;
}

// A pattern is a prefix of a state: "08" matches "08S01" and "08003", while "S1000" matches that
// state alone. Without patterns the answer is false.
bool AnyStateBegins(const GStr& states, const std::vector<GStr>& patterns) {
  for (const GStr& state : SplitList(states, ",")) {
    for (const GStr& pattern : patterns) {
      if (state.Left(pattern.GetLength()) == pattern) return true;
    }
  }
  return false;
}

void AppendListEntry(GStr& list, const GStr& entry) {
  if (!list.IsEmpty()) list += ",";
  list += entry;
}

constexpr char kStoppedDatabase[] = "[Adaptive Server Anywhere]Internal database error";

// The table an INSERT, UPDATE or DELETE writes: its name without schema
// prefix or quotes in the first group. Blanks are taken possessively, so a
// long run of them costs no split-by-split backtracking.
constexpr char kWrittenTable[] =
    R"(\b(?:INSERT|UPDATE|DELETE)\s++(?:INTO|FROM)?\s*+(?:["\[]?\w+["\]]?\.)*["\[]?(\w+)["\]]?\b)";

// The table `sql` writes, "" when the pattern finds none or gives up on a
// limit (S056): the name is a detail of the error, which stays the database's.
GStr WrittenTable(const GStr& sql) {
  try {
    refptr<ZenItemData> groups = RegexpMatch(sql.c_str(), sql.GetLength(), kWrittenTable, "i");
    // For "UPDATE app.orders SET ..." the prefix "app." is skipped and item 1 is "orders".
    return groups->GetListCount() > 1 ? GStr(groups->GetListItem(1)->GetString()) : GStr();
  } catch (GFatalExc* raised) {
    // Any other code travels on with its exception object intact; S056 ends here, so the object is
    // deleted here.
    if (raised->GetError()->GetCode() != "S056") throw;
    delete raised;
    return GStr();
  }
}

}  // namespace

// The label, operation and SQL are held as the record's own strings and the connection is not
// kept, so the record can be read after the connection has gone back.
GDBError::GDBError(const char* operation, SQLRETURN rc, GDBConn& conn, const GStr& sql)
    : operation_(operation), rc_(rc), last_sql_(sql), context_(conn.GetContext()->GetLabel()) {}

GDBError::GDBError(const char* operation, SQLRETURN rc, GDBConn& conn) : GDBError(operation, rc, conn, GStr()) {
  TraceScope scope("GDBError::GDBError", [&] { return GStr::Format("operation=%.800s, rc=%d", operation, rc); });
  Init(conn, rc, conn.GetRawHandle(), SQL_NULL_HSTMT, false);
}

GDBError::GDBError(const char* operation, SQLRETURN rc, GDBConn& conn, SQLHSTMT stmt, const GStr& sql,
                   bool cancel_sent)
    : GDBError(operation, rc, conn, sql) {
  TraceScope scope("GDBError::GDBError", [&] { return GStr::Format("operation=%.800s, rc=%d", operation, rc); });
  Init(conn, rc, conn.GetRawHandle(), stmt, cancel_sent);
  // Must follow Init, which fills both lists. The native codes are compared as one joined string,
  // so "-308,-5" does not count as broken.
  if (HasState("08") || (HasState("S1000") && native_errors_ == "-308")) {
    Trace(GStr::Format("The connection is broken. (SQLState %s, Native error %s)", states_.c_str(),
                       native_errors_.c_str()));
    conn.SetBroken();
  }
}

void GDBError::Init(GDBConn& conn, SQLRETURN rc, SQLHDBC dbc, SQLHSTMT stmt, bool cancel_sent) {
  TraceScope scope("GDBError::Init");
  rc_ = rc;
  // These codes leave states and native codes empty, so HasState finds nothing and GetErrMsg ends
  // at D019.
  if (const char* fixed = FixedMessage(rc)) {
    message_ = fixed;
    Trace(message_);
  } else {
    GDBContext& context = *conn.GetContext();
    GDBEnv& env = context.GetEnv();
    std::vector<DiagRecord> records = ReadDiagnostics(env.Api(), env.GetHandle(), dbc, stmt);
    const bool utf8_text = context.GetDialect().utf8_text;
    for (DiagRecord& record : records) {
      // Converting comes before masking, so the mask works on engine text, and the trace and
      // message below get only the masked form.
      if (utf8_text) record.text = Utf8ToEngineText(record.text.view());
      record.text = context.GetSecrets().Apply(record.text);
      Trace(GStr::Format("%s (%ld): %s", record.state.c_str(), static_cast<long>(record.native),
                         record.text.c_str()));
      // Records after the first are expected to be of class "0...": "01000" after "23000" passes
      // quietly, "42000" is logged. Either way the record is still added to the lists.
      if (!states_.IsEmpty() && record.state.Left(1) != "0") {
        GLog::AppendError(GStr::Format("UNEXPECTED SQLERROR: Got state '%s' as secondary message (after '%s')!",
                                       record.state.c_str(), states_.c_str()));
      }
      AppendListEntry(states_, record.state);
      // Zero codes are left out, so the native codes do not line up with the states by position.
      if (record.native != 0) AppendListEntry(native_errors_, GStr::Format("%ld", static_cast<long>(record.native)));
      if (!message_.IsEmpty()) message_ += "\n";
      message_ += record.text;
    }
    // Asked once after the loop because aliases are chosen from all records together; their texts
    // have been converted and masked in place by now.
    for (const GStr& alias : AliasStates(context.GetDialect(), records, cancel_sent)) {
      AppendListEntry(alias_states_, alias);
    }
  }
  // Searches the joined message, so the phrase counts in whichever record it came. Without an
  // application registered nothing is reported.
  if (message_.Find(kStoppedDatabase) >= 0) {
    if (ApplicationHooks* application = Application()) {
      application->SetUnhealthy(
          "Database has stopped with an internal error!\nPlease restart the database and then restart the web "
          "application.\n\nDatabase error:\n" + message_);
    }
  }
}

bool GDBError::HasState(const char* patterns) {
  // With "*" as a separator, "08*" means the same as "08".
  const std::vector<GStr> wanted = SplitList(GStr(patterns), " ,;*");
  return AnyStateBegins(states_, wanted) || AnyStateBegins(alias_states_, wanted);
}

refptr<GErrMsg> GDBError::GetErrMsg() {
  // Later calls return the same object, so a change made to it by one caller is seen by the
  // others.
  if (error_) return error_;
  int number = 19;
  if (HasState("40001")) {
    number = 32;
  } else if (HasState("23000")) {
    number = 24;
  } else if (HasState("S1008")) {
    number = 35;
  }
  // Runs after the states and overrides them: state 23000 with native code 50001 first gives 24,
  // then 31, and so carries no table.
  for (const GStr& native : SplitList(native_errors_, ",")) {
    const long code = std::strtol(native.c_str(), nullptr, 10);
    if (code == -297 || code <= -50000 || code >= 50000) number = 31;
  }
  error_ = new GErrMsg('D', number);
  if (number == 24) {
    const GStr table = WrittenTable(last_sql_);
    if (!table.IsEmpty()) error_->SetAttr("table", table);
  }
  return error_;
}
