/*
 * Writes, updates, deletes and reads back sessions as rows of the table "session". Each operation
 * makes its own statement and binds its values with descriptions from Column; the writing ones end
 * in one Commit. BeginUpdates instead returns an object that keeps one prepared statement for many
 * sessions and commits when its caller says so. Session data is supplied during execution: Execute
 * answers SQL_NEED_DATA, then ParamData and PutData alternate, and a last ParamData completes the
 * statement. Mode 2 adds the server name to inserting and reading.
 */
#include "engine/db/layer/session_table.h"

#include <algorithm>
#include <cstring>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/gdatetime.h"

namespace {

// The order of the columns fixes the parameter numbers in Insert; the data stays last because it
// is the one sent during execution.
constexpr const char* kInsert =
    "INSERT INTO \"session\" (\"session_id\", \"created\", \"last_used\", \"identity_id\", \"session_data\") "
    "VALUES (?, ?, ?, ?, ?)";
constexpr const char* kInsertWithServer =
    "INSERT INTO \"session\" (\"servername\", \"session_id\", \"created\", \"last_used\", \"identity_id\", "
    "\"session_data\") VALUES (?, ?, ?, ?, ?, ?)";
constexpr const char* kDelete = "DELETE FROM \"session\" WHERE \"session_id\" = ?";
// Parameter 1 is the time, 2 the data, 3 the id; Updates puts the values in this order.
constexpr const char* kUpdate =
    "UPDATE \"session\" SET  \"last_used\" = ?,      \"session_data\" = ? WHERE \"session_id\" = ?";
// A row without "last_used" is judged by its "created" time.
constexpr const char* kDeleteUnused = "DELETE FROM \"session\" WHERE COALESCE(\"last_used\",\"created\") < ?";
constexpr const char* kSelect = "SELECT \"session_id\", \"session_data\" FROM \"session\"";
// Rows without a server name are read by every server in mode 2.
constexpr const char* kSelectWithServer =
    "SELECT \"session_id\", \"session_data\" FROM \"session\" WHERE \"servername\" IS NULL OR \"servername\" = ?";
// Lengths the driver reports that mean the data is read in pieces.
constexpr SQLLEN kPiecewiseFrom = 32767;
// Fifteen characters and the terminating zero.
constexpr size_t kIdBuffer = 16;

// Sends `data` to the parameter ParamData asked for, in pieces.
void SendData(GDBStmt& stmt, const std::string& data) {
  // With pieces of 4096 bytes, 10000 bytes go out as 4096, 4096 and 1808.
  for (size_t at = 0; at < data.size(); at += SessionTable::kPieceBytes) {
    const size_t piece = std::min(SessionTable::kPieceBytes, data.size() - at);
    TraceLine("Transferring %d bytes of session data to db", static_cast<int>(piece));
    stmt.PutData(data.data() + at, static_cast<SQLLEN>(piece));
  }
  // The loop puts nothing for empty data, so a piece of length 0 gives the parameter its empty
  // value.
  if (data.empty()) stmt.PutData("", 0);
}

void Commit(GDBStmt& stmt, int32_t rows) {
  stmt.HandleDependencies(rows);
  stmt.GetConnection().Transact(GDBConn::kCommit);
}

// The data of column 2 of the current row; false for NULL.
bool ReadData(GDBStmt& stmt, std::string& data) {
  data.clear();
  const SQLLEN length = stmt.GetDataLength(2);
  // NULL is told apart from empty data: length 0 skips both branches below and returns true with
  // an empty string.
  if (length == SQL_NULL_DATA) return false;
  if (length == SQL_NO_TOTAL || length >= kPiecewiseFrom) {
    std::string piece(SessionTable::kReadPieceBytes, '\0');
    // Each GetData call continues where the last one stopped, so the loop runs until nothing more
    // comes. 40000 bytes need three full or partial pieces: 16384, 16384 and 7232.
    for (SQLLEN got; (got = stmt.GetData(2, SQL_C_BINARY, piece.data(), static_cast<SQLLEN>(piece.size()))) > 0;) {
      data.append(piece.data(), static_cast<size_t>(got));
    }
  } else if (length > 0) {
    data.resize(static_cast<size_t>(length));
    const SQLLEN got = stmt.GetData(2, SQL_C_BINARY, data.data(), length);
    // Cuts the string to what really arrived; a failed or empty read leaves it empty.
    data.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  return true;
}

}  // namespace

class SessionTable::Updates final : public SessionUpdates {
 public:
  // Prepares the UPDATE once; all three parameters are bound for sending at execution, so each
  // Update call can supply new values without binding again.
  explicit Updates(SessionTable& table) : stmt_(false, GStr(), nullptr, 0) {
    stmt_.Prepare(GStr(kUpdate));
    const DBColumnDescription last_used = table.Column("last_used");
    const DBColumnDescription data = table.Column("session_data");
    const DBColumnDescription id = table.Column("session_id");
    stmt_.BindParameterAtExec(1, SQL_C_CHAR, &last_used);
    stmt_.BindParameterAtExec(2, SQL_C_BINARY, &data);
    stmt_.BindParameterAtExec(3, SQL_C_CHAR, &id);
  }

  // Runs the prepared statement for one session and returns false when no row has this id. The
  // ParamData calls step through the parameters in the order of kUpdate, and the fourth one
  // completes the execution, so the row count is read only after it.
  bool Update(const std::string& id, int64_t last_used, const std::string& data) override {
    const SQLRETURN rc = stmt_.Execute();
    G_ASSERT(rc == SQL_NEED_DATA, "session");
    stmt_.ParamData();
    stmt_.PutData(TimeText(last_used).c_str(), SQL_NTS);
    stmt_.ParamData();
    SendData(stmt_, data);
    stmt_.ParamData();
    stmt_.PutData(id.c_str(), SQL_NTS);
    stmt_.ParamData();
    const int32_t rows = static_cast<int32_t>(stmt_.RowCount());
    rows_ += rows;
    return rows != 0;
  }
  // Hands over the total of all Update calls. The leading :: is needed because this method hides
  // the function of the same name.
  void Commit() override { ::Commit(stmt_, rows_); }

 private:
  GDBStmt stmt_;
  int32_t rows_ = 0;
};

SessionTable::SessionTable(int mode, GStr server_name, TableLookup tables, ContextLookup context)
    : mode_(mode), server_name_(std::move(server_name)), tables_(std::move(tables)), context_(std::move(context)) {}

GStr SessionTable::TimeText(int64_t time) {
  GDateTime local;
  local.SetTime(time);
  return local.Format();
}

// Prefers the real metadata and returns it by value, so the result outlives the table reference
// held here. Without a table or column, the type follows the name: long binary for the data,
// integer for the identity, and text of 255 characters for the rest, times included.
DBColumnDescription SessionTable::Column(const char* name) {
  const refptr<DBLayerTable> found = tables_ ? tables_("session") : nullptr;
  if (auto* table = dynamic_cast<LayerTable*>(found.get())) {
    if (const GDBColumn* column = table->Get().FindColumn(name)) return *column;
  }
  DBColumnDescription column;
  column.name = name;
  column.nullable = SQL_NULLABLE;
  if (std::strcmp(name, "session_data") == 0) {
    column.sql_type = SQL_LONGVARBINARY;
    column.size = 0x7FFFFFFF;
  } else if (std::strcmp(name, "identity_id") == 0) {
    column.sql_type = SQL_INTEGER;
    column.size = 10;
  } else {
    column.sql_type = SQL_VARCHAR;
    column.size = 255;
  }
  return column;
}

// A new session gets the same text for "created" and "last_used". In mode 2 the server name takes
// parameter 1 and moves the others up by one, so the data is parameter 6 instead of 5.
void SessionTable::Insert(const std::string& id, int64_t created, int32_t identity_id, const std::string& data) {
  GDBStmt stmt(false, GStr(), nullptr, 0);
  stmt.Prepare(GStr(mode_ == 2 ? kInsertWithServer : kInsert));
  const GStr time = TimeText(created);
  int number = 1;
  const DBColumnDescription server = Column("servername");
  if (mode_ == 2) stmt.BindParameter(number++, SQL_C_CHAR, const_cast<char*>(server_name_.c_str()), &server);
  const DBColumnDescription id_column = Column("session_id");
  const DBColumnDescription created_column = Column("created");
  const DBColumnDescription last_used_column = Column("last_used");
  const DBColumnDescription identity_column = Column("identity_id");
  const DBColumnDescription data_column = Column("session_data");
  stmt.BindParameter(number++, SQL_C_CHAR, const_cast<char*>(id.c_str()), &id_column);
  stmt.BindParameter(number++, SQL_C_CHAR, const_cast<char*>(time.c_str()), &created_column);
  stmt.BindParameter(number++, SQL_C_CHAR, const_cast<char*>(time.c_str()), &last_used_column);
  stmt.BindParameter(number++, SQL_C_SLONG, &identity_id, &identity_column);
  stmt.BindParameterAtExec(number, SQL_C_BINARY, &data_column);
  const SQLRETURN rc = stmt.Execute();
  G_ASSERT(rc == SQL_NEED_DATA, "session");
  // Only the data is sent at execution, so one ParamData opens it and the next one completes the
  // INSERT.
  stmt.ParamData();
  SendData(stmt, data);
  stmt.ParamData();
  Commit(stmt, 1);
}

// An empty list returns before any statement is made. Otherwise all ids share one prepared
// statement and one commit, and the result is the sum of the rows deleted.
int32_t SessionTable::Delete(const std::vector<std::string>& ids) {
  if (ids.empty()) return 0;
  GDBStmt stmt(false, GStr(), nullptr, 0);
  stmt.Prepare(GStr(kDelete));
  char buffer[kIdBuffer] = {};
  const DBColumnDescription id_column = Column("session_id");
  // Binds the address of the buffer, not its present content: the driver reads it at each Execute,
  // so the loop only has to refill it.
  stmt.BindParameter(1, SQL_C_CHAR, buffer, &id_column);
  int32_t rows = 0;
  for (const std::string& id : ids) {
    // strncpy fills the rest with zeros, so a shorter id keeps nothing of the one before, and the
    // last byte stays zero.
    std::strncpy(buffer, id.c_str(), kIdBuffer - 1);
    stmt.Execute();
    rows += static_cast<int32_t>(stmt.RowCount());
  }
  Commit(stmt, rows);
  return rows;
}

std::unique_ptr<SessionUpdates> SessionTable::BeginUpdates() { return std::make_unique<Updates>(*this); }

// The comparison is strict: a session last used exactly at the cut-off stays.
int32_t SessionTable::DeleteUnusedSince(int64_t cut_off) {
  GDBStmt stmt(false, GStr(), nullptr, 0);
  const GStr time = TimeText(cut_off);
  const DBColumnDescription last_used = Column("last_used");
  stmt.BindParameter(1, SQL_C_CHAR, const_cast<char*>(time.c_str()), &last_used);
  stmt.ExecDirect(GStr(kDeleteUnused));
  const int32_t rows = static_cast<int32_t>(stmt.RowCount());
  Commit(stmt, rows);
  return rows;
}

// Calls `row` once for each row, with null for NULL data. The data string is reused for the next
// row, so the pointer is good only during the call.
void SessionTable::ReadAll(const std::function<void(const std::string& id, const std::string* data)>& row) {
  GDBStmt stmt(false, GStr(), nullptr, 0);
  const DBColumnDescription server = Column("servername");
  if (mode_ == 2) stmt.BindParameter(1, SQL_C_CHAR, const_cast<char*>(server_name_.c_str()), &server);
  stmt.ExecDirect(GStr(mode_ == 2 ? kSelectWithServer : kSelect));
  char id[kIdBuffer] = {};
  SQLLEN id_length = 0;
  stmt.BindCol(1, SQL_C_CHAR, id, sizeof id, &id_length);
  std::string data;
  while (stmt.Fetch() == 1) {
    // For a NULL id the driver leaves the buffer as it was; checking the length keeps the id of
    // the previous row from being used again.
    std::string key(id_length > 0 ? id : "");
    // Removes the blanks that pad a fixed-width column: "AB12  " becomes "AB12". An id of blanks
    // alone becomes empty, because npos + 1 is 0.
    key.erase(key.find_last_not_of(' ') + 1);
    const bool has_data = ReadData(stmt, data);
    row(key, has_data ? &data : nullptr);
  }
}

// Returns 0 when there is no lookup or no default context, as does the limit below.
int32_t SessionTable::GetActiveConnections() {
  const refptr<DBLayerContext> context = context_ ? context_() : nullptr;
  return context ? context->GetActiveConnections() : 0;
}

int32_t SessionTable::GetConnectionsLimit() {
  const refptr<DBLayerContext> context = context_ ? context_() : nullptr;
  return context ? context->GetConnectionsLimit() : 0;
}
