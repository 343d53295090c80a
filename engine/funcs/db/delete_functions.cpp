// db_delete_single_record (one row by its key, and its version when the
// form has one) and db_delete_records (the rows a condition matches).
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <sqlext.h>

#include <cstdlib>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/db/record_call.h"
#include "engine/funcs/requests/current_request.h"

namespace dbfuncs {

namespace {

constexpr char kSingle[] = "db_delete_single_record";
constexpr char kMatching[] = "db_delete_records";

constexpr auto kDeleteOptions = RecordOptionsWith();

// The versions stored under the key (at most two read); NULL reads as -1.
std::vector<long> ReadVersions(RecordCall& call, const BoundValues& keys, const GStr& where) {
  // The text in `where` and the values in `keys` are built together by KeyCondition and have to be
  // passed as a pair, or the markers and values no longer match.
  GDBStmt& stmt = call.Stmt();
  const GDBTable& table = call.Table();
  keys.Run(stmt, "SELECT " + QuoteIdentifier(table.GetVersionColumn()) + " FROM " + call.Table().GetQuotedName() + " " +
                     where);
  SQLINTEGER stored = 0;
  SQLLEN indicator = 0;
  stmt.BindCol(1, SQL_C_SLONG, &stored, 0, &indicator);
  // Two rows are enough to tell none, one and several apart, so reading stops there.
  std::vector<long> versions;
  while (versions.size() < 2 && stmt.Fetch() == 1) versions.push_back(indicator == SQL_NULL_DATA ? -1 : stored);
  // The same statement object later runs the DELETE, and the bound variables are locals that end
  // with this function.
  stmt.Reset();
  return versions;
}

}  // namespace

// Builds the key condition from the form's values, compares the stored version with the form's
// when there is one, and then deletes with both in the WHERE clause. The row count of the DELETE
// has the last word, since the row may change between the check and the deletion.
bool DbDeleteSingleRecord(ZenItem& result, const PositionalArguments& arguments) {
  RecordCall call(kSingle, arguments, kDeleteOptions.data(), result);
  if (!call.Proceed()) return true;
  call.Open(false, true);
  call.CheckStrict();
  GDBTable& table = call.Table();
  const GStr& version_column = table.GetVersionColumn();
  GStr keys;
  BoundValues key_values;
  refptr<ZenItem> version;
  for (int i = 0; i < table.GetColumnCount(); ++i) {
    const GDBColumn& column = *table.GetColumn(i);
    const refptr<ZenItem> member = call.Values().Member(column);
    // Looked for before the primary key test below, which skips the columns outside the key.
    if (!version_column.IsEmpty() && column.name.CompareNoCase(version_column.c_str()) == 0) version = member;
    if (!column.primary_key) continue;
    if (!member) {
      // Errors are noted per column instead of raised here, so the loop goes on to check the
      // remaining key columns.
      call.NoteValue(column, DbError(4, kSingle, {{"field", column.name}}));
    } else {
      call.NoteValue(column, KeyCondition(kSingle, column, *member, true, keys, " AND ", key_values));
    }
  }
  // Has to come before `keys` is used: a key column without a value adds no condition, and a
  // shorter WHERE clause could match more rows than the one meant.
  call.RaiseNoted();
  GStr where = " WHERE " + keys;
  // A copy, because the version value is added to it below while `key_values` must still fit the
  // key-only condition when the versions are read again.
  BoundValues delete_values = key_values;
  if (version) {
    const std::vector<long> versions = ReadVersions(call, key_values, where);
    if (versions.empty()) {
      // A row that is already gone is an error (D012) only under always_true; otherwise the call
      // ends quietly.
      if (!call.Options().always_true) return true;
      call.Raise(DbError(12, kSingle), true);
    }
    if (versions.size() > 1) call.Raise(DbError(14, kSingle), true);
    // With 7 stored and "6" in the form this raises D013. A stored NULL (-1) has no number to
    // compare and is let through.
    if (versions[0] != -1 && versions[0] != std::atol(version->GetString())) call.Raise(DbError(13, kSingle), true);
    // Deleted only at the version just checked.
    const GDBColumn& column = *table.FindColumn(version_column.c_str());
    // In SQL "= NULL" matches no row, so a NULL version needs its own IS NULL test and binds no
    // value.
    if (versions[0] == -1) {
      where += " AND " + column.quoted_name + " IS NULL";
    } else {
      where += " AND " + column.quoted_name + " = ?";
      delete_values.AddText(column, GStr::Format("%ld", versions[0]));
    }
  }
  TraceLine("seems OK to delete this record");
  const SQLLEN rows = PassingSQLErrors(kSingle, &table.GetName(), [&] {
    delete_values.Run(call.Stmt(), "DELETE FROM " + table.GetQuotedName() + " " + where);
    const SQLLEN count = call.Stmt().RowCount();
    call.Stmt().Reset();
    return count;
  });
  if (rows < 1) {
    if (!call.Options().always_true) return true;
    // Tells the two reasons for zero rows apart: if the key still finds a row, its version has
    // moved on (D013); if not, the row is gone (D012).
    const bool moved = version && !ReadVersions(call, key_values, " WHERE " + keys).empty();
    call.Raise(DbError(moved ? 13 : 12, kSingle), true, "[after delete] ");
  }
  if (rows > 1) call.Raise(DbError(14, kSingle), true, "[after delete] ");
  if (call.Options().placement.commit) {
    call.Commit();
  } else {
    call.ReportOwnTransaction();
  }
  result.SetBool(true);
  // Reached only after a row was really deleted, as the earlier exits leave the table unchanged.
  table.SetDirty();
  return true;
}

bool DbDeleteRecords(ZenItem& result, const PositionalArguments& arguments) {
  // This -1 remains when no statement is run, which keeps that case distinct from a DELETE that
  // matched 0 rows.
  result.SetNumber(-1, 0);
  const GStr table_argument(arguments[0].GetString());
  const GStr match(arguments[1].GetString());
  const refptr<GDBTable> table = FindTable(kMatching, table_argument);
  TraceScope trace(kMatching, [&] {
    return GStr::Format("table='%.128s', match='%.700s'", table->GetName().c_str(), match.c_str());
  });
  GThread* thread = requests::CurrentThread();
  // D029 is only reported; the deletion still goes ahead.
  if (!thread || !thread->GetTransaction()) ReportToRequest(DbError(29, kMatching));
  if (arguments.Count() == 3 && !arguments[2].GetBool()) {
    TraceLine("boolean argument evaluated to 'false', returning early");
    result.SetNumber(0, 0);
    return true;
  }
  // Without a condition nothing is deleted, so an empty text can never stand for all rows.
  if (match.IsEmpty()) return true;
  return PassingSQLErrors(kMatching, &table->GetName(), [&] {
    GDBStmt stmt(true, GStr(), nullptr, -1);
    // The match is the caller's SQL condition, run as written.
    stmt.ExecDirect("DELETE FROM " + table->GetQuotedName() + " WHERE " + match);
    const SQLLEN rows = stmt.RowCount();
    result.SetNumber(static_cast<double>(rows), 0);
    if (rows > 0) table->SetDirty();
    return true;
  });
}

}  // namespace dbfuncs
