/*
 * Writes a chain of request nodes as rows of "reqlog_row", with their texts replaced by ids from
 * "reqlog_string". For each node Write splits host and referer, gets the ids from GetStringId,
 * fills the bound RowValues and executes the prepared INSERT, streaming only the time stamp.
 * GetStringId answers from ids_ or asks the database over the same connection, where it also
 * commits. Write therefore gives it a callback that first commits and counts the pending rows, so
 * a batch ends at a text not yet in ids_ or at the end of the run.
 */
#include "engine/db/layer/request_log_rows.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "engine/core/dblog/request_log_node.h"
#include "engine/db/connection/gdbconn.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/dns_cache.h"

namespace {

constexpr int kIdColumns = 11;
// The order is shared with the column list in InsertText and with the indexes Write fills in
// values.ids; the three have to change together.
constexpr const char* kIdColumnNames[kIdColumns] = {
    "hostaddr_id", "hostname_id", "identity_id", "servername_id",    "script_id", "useragent_id",
    "path_id",     "query_id",    "referer_path_id", "referer_query_id", "logtag_id"};
constexpr const char* kCountColumnNames[] = {"bytes_input", "bytes_generated", "bytes_output", "duration",
                                             "kernel_time", "user_time",       "db_wait_time", "threadid"};
constexpr const char* kFlagColumnNames[] = {"aborted", "gzipped", "chunked", "keepalive"};
// The position is the code stored in the rows: GET is 0, POST 2, UNLOCK 14. New methods belong at
// the end, as a changed order would give existing rows another meaning.
constexpr const char* kMethods[] = {"GET",      "HEAD",      "POST",  "PUT",  "OPTIONS", "DELETE", "TRACE", "CONNECT",
                                    "PROPFIND", "PROPPATCH", "MKCOL", "COPY", "MOVE",    "LOCK",   "UNLOCK"};
// Has to stay outside the positions of kMethods, which run from 0 to 14.
constexpr int16_t kOtherMethod = 99;
// SQLSTATE 23000 is a constraint violation and 40001 a serialization failure, such as a deadlock.
// Both can pass when tried again, which GetStringId does.
constexpr const char* kRetriedStates = "23000,40001";

// The text parameter of the lookups of "reqlog_string".
DBColumnDescription StringColumn() {
  DBColumnDescription column;
  column.name = "string";
  column.sql_type = SQL_VARCHAR;
  // The limit GetStringId cuts texts to before they are bound.
  column.size = RequestLogRows::kTextLimit;
  column.nullable = SQL_NO_NULLS;
  return column;
}

GStr InsertText() {
  GStr text(
      "INSERT INTO \"reqlog_row\" ( \"tstamp\", \"hostaddr_id\", \"hostname_id\", \"identity_id\", "
      "\"servername_id\", \"script_id\", \"useragent_id\", \"path_id\", \"query_id\", \"referer_path_id\", "
      "\"referer_query_id\", \"logtag_id\", \"httpstatus\", \"errlevel\", \"method\", \"bytes_input\", "
      "\"bytes_generated\", \"bytes_output\", \"duration\", \"kernel_time\", \"user_time\", \"db_wait_time\", "
      "\"threadid\", \"aborted\", \"gzipped\", \"chunked\", \"keepalive\")\nVALUES( ?");
  // Id 0 stands for an empty text and is stored as NULL; other ids pass unchanged.
  for (int i = 0; i < kIdColumns; ++i) text += ", NULLIF(?,0)";
  // Three codes, eight counts and four flags make 15; with the time stamp and the 11 ids that is
  // 27 parameters, the number Write binds.
  for (int i = 0; i < 15; ++i) text += ", ?";
  return text + " )";
}

// The values of one row, bound once and refilled per row.
struct RowValues {
  // The member types match the bindings in Write, int32_t with SQL_C_SLONG and int16_t with
  // SQL_C_SSHORT. Changing one side alone would make the driver read the wrong width.
  int32_t ids[kIdColumns] = {};
  int16_t status = 0;
  int16_t error_level = 0;
  int16_t method = 0;
  int32_t counts[8] = {};
  int16_t flags[4] = {};
};

// Client address and name: a name the DNS cache knows goes with the
// entry's address; otherwise the host text is the address.
void ClientAddressAndName(const GStr& host, GStr& address, GStr& name) {
  // This stands when the cache has no entry or one without a host name; the name then stays empty
  // and its column becomes NULL.
  address = host;
  name.Empty();
  if (host.IsEmpty()) return;
  refptr<const DNSEntry> entry = TheDNSCache().Find(host.c_str(), false);
  if (entry && !entry->host_name.IsEmpty()) {
    name = entry->host_name;
    address = entry->address_text;
  }
}

}  // namespace

void SleepBeforeRetry(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

RequestLogRows::RequestLogRows(TableLookup tables, Pause pause)
    : tables_(std::move(tables)), pause_(std::move(pause)) {}

// The comparison respects case, so "GET" gives 0 but "get" gives 99.
int16_t RequestLogRows::MethodCode(const GStr& method) {
  for (int16_t code = 0; code < static_cast<int16_t>(std::size(kMethods)); ++code) {
    if (std::strcmp(method.c_str(), kMethods[code]) == 0) return code;
  }
  return kOtherMethod;
}

// Cuts the leading scheme, server and script off a referer that points to the request's own
// script, then splits the rest at a question mark. A remainder of "/a?b=1" has the mark at 2 and
// gives the path "/a" and the query "b=1".
void RequestLogRows::SplitReferer(const GStr& referer, const GStr& server_and_script, GStr& path, GStr& query) {
  GStr rest = referer;
  const int at = server_and_script.IsEmpty() ? -1 : rest.Find(server_and_script.c_str());
  if (at >= 1 && at <= 8) rest = rest.Mid(at + server_and_script.GetLength());
  // The search starts at 1, so a rest that begins with its only question mark goes into the path
  // as a whole.
  const int mark = rest.GetLength() > 1 ? rest.Find('?', 1) : -1;
  if (mark > 0) {
    path = rest.Left(mark);
    query = rest.Mid(mark + 1);
  } else {
    path = rest;
    query.Empty();
  }
}

void RequestLogRows::Write(const RequestLogNode& first, const std::function<bool()>& out_of_time, int64_t& written) {
  TraceScope scope("DBRequestLog::FlushNodes");
  const refptr<DBLayerTable> found = tables_ ? tables_("reqlog_row") : nullptr;
  auto* table = dynamic_cast<LayerTable*>(found.get());
  if (table == nullptr || !table->IsInitialized(true)) return;
  GDBTable& columns = table->Get();

  GDBStmt insert(false, GStr(), nullptr, 0);
  insert.Prepare(InsertText());
  RowValues values;
  insert.BindParameterAtExec(1, SQL_C_CHAR, columns.FindColumn("tstamp"));
  for (int i = 0; i < kIdColumns; ++i) {
    insert.BindParameter(2 + i, SQL_C_SLONG, &values.ids[i], columns.FindColumn(kIdColumnNames[i]));
  }
  insert.BindParameter(13, SQL_C_SSHORT, &values.status, columns.FindColumn("httpstatus"));
  insert.BindParameter(14, SQL_C_SSHORT, &values.error_level, columns.FindColumn("errlevel"));
  insert.BindParameter(15, SQL_C_SSHORT, &values.method, columns.FindColumn("method"));
  for (int i = 0; i < 8; ++i) {
    insert.BindParameter(16 + i, SQL_C_SLONG, &values.counts[i], columns.FindColumn(kCountColumnNames[i]));
  }
  for (int i = 0; i < 4; ++i) {
    insert.BindParameter(24 + i, SQL_C_SSHORT, &values.flags[i], columns.FindColumn(kFlagColumnNames[i]));
  }

  GDBConn& conn = insert.GetConnection();
  int64_t pending = 0;  // executed, not committed yet
  int32_t count = 0;
  // Commits the rows executed so far and adds them to written only once the commit succeeded. The
  // commits in GetStringId would otherwise store these rows without their being counted or their
  // dependencies handled.
  const auto commit_pending = [&] {
    if (pending == 0) return;
    insert.HandleDependencies(static_cast<int32_t>(pending));
    conn.Transact(GDBConn::kCommit);
    written += pending;
    pending = 0;
  };
  const auto id_of = [&](const GStr& text) { return GetStringId(conn, text, commit_pending); };

  for (const RequestLogNode* node = &first; node != nullptr && !out_of_time(); node = node->next.get()) {
    GStr address, name, referer_path, referer_query;
    ClientAddressAndName(node->host, address, name);
    SplitReferer(node->referer, node->server_name + node->script, referer_path, referer_query);
    // All ids are fetched before Execute, as a lookup runs other statements on this connection and
    // may commit, which must not happen while the insert waits for its data.
    values.ids[0] = id_of(address);
    values.ids[1] = id_of(name);
    values.ids[2] = node->identity_id;
    values.ids[3] = id_of(node->server_name);
    values.ids[4] = id_of(node->script);
    values.ids[5] = id_of(node->user_agent);
    values.ids[6] = id_of(node->path);
    values.ids[7] = id_of(node->query);
    values.ids[8] = id_of(referer_path);
    values.ids[9] = id_of(referer_query);
    values.ids[10] = id_of(node->log_tag);
    values.status = static_cast<int16_t>(node->status);
    values.error_level = static_cast<int16_t>(node->error_level);
    values.method = MethodCode(node->method);
    // Same order as kCountColumnNames, whose indexes the bindings use; the flags below follow
    // kFlagColumnNames likewise.
    const int32_t counts[8] = {node->bytes_input, node->bytes_generated, node->bytes_output, node->duration,
                               node->kernel_time, node->user_time,       node->db_wait,      node->thread_id};
    std::copy(std::begin(counts), std::end(counts), values.counts);
    const bool flags[4] = {node->aborted, node->gzipped, node->chunked, node->keep_alive};
    for (int i = 0; i < 4; ++i) values.flags[i] = flags[i] ? 1 : 0;

    const SQLRETURN rc = insert.Execute();
    G_ASSERT(rc == SQL_NEED_DATA, "reqlog");
    // The time stamp is the only parameter sent at execution: this call selects it, and the
    // ParamData after PutData completes the row.
    insert.ParamData();
    insert.PutData(node->start_time.c_str(), SQL_NTS);
    insert.ParamData();
    count += static_cast<int32_t>(insert.RowCount());
    ++pending;
  }
  // Covers the rows since the last new text, also when the loop stopped for lack of time.
  commit_pending();
  TraceLine("Flushed %d request log rows to database", count);
  TraceLine("Internal string hash now has %d entries in %d buckets", static_cast<int>(ids_.size()),
            static_cast<int>(ids_.bucket_count()));
}

// Gives 0 for an empty text and the remembered id for a known one. A new text takes two rounds:
// the first finds no row, inserts the text and commits, the second reads the id the database
// assigned. The insert uses up an attempt, so kAttempts must be at least 2.
int32_t RequestLogRows::GetStringId(GDBConn& conn, GStr text, const std::function<void()>& before_lookup) {
  // Cut before ids_ is searched, so long texts that agree up to the limit share one entry and one
  // id.
  if (text.GetLength() > kTextLimit) text = text.Left(kTextLimit);
  if (text.IsEmpty()) return 0;
  const auto known = ids_.find(text.str());
  if (known != ids_.end()) return known->second;
  // Called only for a text not in ids_, so rows whose texts are all known stay together in one
  // transaction.
  before_lookup();
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    int32_t id = 0;
    if (SQL_SUCCEEDED(LookUp(conn, text, id)) && id != 0) {
      ids_[text.str()] = id;
      return id;
    }
    // Also tried when the lookup itself failed. After a stored insert the next lookup follows at
    // once, without the pause.
    if (id == 0 && SQL_SUCCEEDED(Insert(conn, text))) {
      conn.Transact(GDBConn::kCommit);
      continue;
    }
    // Another process stored the text first, or the database chose this
    // transaction as a victim: after a pause the text is looked up again.
    thread_local std::minstd_rand random(std::random_device{}());
    // The remainder is 0 to 999, so the pause lasts 500 to 1499 ms; the spread keeps processes
    // that collided from retrying in step.
    pause_(500 + static_cast<uint32_t>(random() % 1000));
    conn.Transact(GDBConn::kCommit);
  }
  // Ends the run at this row; the rows before it were already committed by before_lookup.
  throw new GExc(new GErrMsg('W', 31));
}

// Reports two things: the return code says whether the query ran, and id whether it found a row.
// The statement is gone when this returns, before the caller commits on the connection.
SQLRETURN RequestLogRows::LookUp(GDBConn& conn, const GStr& text, int32_t& id) {
  GDBStmt select(conn);
  SQLLEN indicator = 0;
  const DBColumnDescription column = StringColumn();
  select.BindParameter(1, SQL_C_CHAR, const_cast<char*>(text.c_str()), &column);
  select.BindCol(1, SQL_C_SLONG, &id, sizeof id, &indicator);
  const SQLRETURN rc =
      select.ExecDirect("SELECT reqlog_string_id FROM reqlog_string WHERE string = ?", -1, kRetriedStates);
  if (!SQL_SUCCEEDED(rc)) return rc;
  // A missing row is no failure: id 0 with a successful code is what makes GetStringId insert the
  // text.
  if (select.Fetch() != 1 || indicator == SQL_NULL_DATA) id = 0;
  return rc;
}

SQLRETURN RequestLogRows::Insert(GDBConn& conn, const GStr& text) {
  GDBStmt insert(conn);
  const DBColumnDescription column = StringColumn();
  insert.BindParameter(1, SQL_C_CHAR, const_cast<char*>(text.c_str()), &column);
  // With the retried states passed along, a text stored first by another process can come back as
  // a return code, which sends GetStringId into its pause and a new lookup.
  return insert.ExecDirect("INSERT INTO reqlog_string (string) VALUES (?)", -1, kRetriedStates);
}
