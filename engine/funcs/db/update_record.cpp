// db_update_record: one row changed from a form's values, found by its key,
// only where a value differs from the stored one, and with optimistic
// locking through the table's "_ver" column: a version that moved since the
// form was read is "Incorrect version" (D013), and nothing is overwritten.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <sqlext.h>

#include <cctype>
#include <cstdlib>

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/foundation/codecs/text_escapes.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/db/record_call.h"
#include "engine/funcs/db/version_check_hook.h"
#include "engine/funcs/requests/current_request.h"

namespace dbfuncs {

namespace {

constexpr char kFunc[] = "db_update_record";
// Longest new value, in bytes, that is still compared with a long text column on SQL Server. Above
// it AddSetItem gives the comparison up and has the row written.
constexpr int kLongCompareLimit = 4096;

constexpr auto kUpdateOptions = RecordOptionsWith(FuncParamEntry{"output_clause", false, {ZEN_BOOL}},
                                                  FuncParamEntry{"ignore_nonupdatable", false, {ZEN_BOOL}},
                                                  FuncParamEntry{"collation", false, {ZEN_STRING}},
                                                  FuncParamEntry{"compare_data", false, {ZEN_BOOL}},
                                                  FuncParamEntry{"skip_compare", false, {ZEN_STRING}});

// The cast is needed because isalnum is undefined for a negative char, which a byte above 127 is
// where char is signed.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `list` names `column` as a whole word, without regard to case.
bool ListsColumn(const GStr& list, const GStr& column) {
  GStr lower_list(list), lower_column(column);
  lower_list.MakeLower();
  lower_column.MakeLower();
  const std::string_view text = lower_list.view();
  const std::string_view word = lower_column.view();
  // A hit inside a longer name does not end the search. For "net_price, price" and the column
  // "price", the hit at 4 follows '_' and is passed over, and the one at 11 stands alone and
  // counts.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !IsWordChar(text[at - 1]);
    const size_t end = at + word.size();
    if (starts && (end == text.size() || !IsWordChar(text[end]))) return true;
  }
  return false;
}

// True for an empty name too, so CollationClause deals with that case first.
bool IsPlainName(const GStr& name) {
  for (const char c : name.view()) {
    if (!IsWordChar(c)) return false;
  }
  return true;
}

// " COLLATE name" for text comparisons: the context's, else the
// application's "db_update_collation", the option replacing either ("" none).
GStr CollationClause(RecordCall& call) {
  GStr collation = call.Context().GetCollation();
  if (collation.IsEmpty()) {
    if (const refptr<GHttpRequest> request = requests::CurrentRequest()) {
      const refptr<ZenItem> param = request->GetParam(GStr("db_update_collation"));
      if (param) collation = param->GetString();
    }
  }
  // Tested by has_collation and not by content, so that an option given as "" can switch off a
  // collation set by the context or the application.
  if (call.Options().has_collation) collation = call.Options().collation;
  if (collation.IsEmpty()) return GStr();
  // A collation is written into the statement: only a plain name.
  if (!IsPlainName(collation)) {
    refptr<GErrMsg> error = CodedError('S', 1, {{"func", kFunc}});
    error->AddDebugInfo(GStr::Format("Invalid collation '%.64s'", collation.c_str()).c_str());
    throw new GTransExc(error.get());
  }
  return " COLLATE " + collation;
}

// The version after `current`, kept to the column's size; never 0.
long NextVersion(long current, SQLULEN size) {
  // The mask is a run of one bits, so the number wraps instead of outgrowing the column. At size
  // 3, 127 + 1 = 128, and 128 & 0x7f is 0, which becomes 1. Zero is kept out because ReadVersion
  // reports it for NULL and DbUpdateRecord skips the form's version check for it.
  const long mask = size <= 3 ? 0x7f : size <= 5 ? 0x7fff : 0x7ffffff;
  const long next = (current + 1) & mask;
  return next == 0 ? 1 : next;
}

// The parts of the statement as the columns are seen.
struct UpdateText {
  // Text and values are kept in separate pieces because the key condition first runs alone in a
  // SELECT, and again in the UPDATE. Each piece needs as many bound values as it has question
  // marks, in the same order.
  GStr set;
  GStr keys;
  // Terms joined by OR, true when at least one column differs. Empty means that the UPDATE gets no
  // such condition and writes the row whatever it holds.
  GStr compare;
  BoundValues set_values;
  BoundValues key_values;
  BoundValues compare_values;
  // Leaves the version column out, so a form that brings only keys and a version counts as having
  // nothing to set.
  int set_items = 0;
  bool has_version_value = false;
  GStr version_value;
};

// The stored version of the row (0 for NULL); false when there is no row.
bool ReadVersion(RecordCall& call, const UpdateText& text, long& version, bool& is_null) {
  GDBStmt& stmt = call.Stmt();
  text.key_values.Run(stmt, "SELECT " + QuoteIdentifier(call.Table().GetVersionColumn()) + " FROM " +
                                call.Table().GetQuotedName() + "\nWHERE " + text.keys);
  SQLINTEGER stored = 0;
  SQLLEN indicator = 0;
  stmt.BindCol(1, SQL_C_SLONG, &stored, 0, &indicator);
  const bool found = stmt.Fetch() == 1;
  stmt.Reset();
  // NULL and 0 both come back as version 0, so the caller needs is_null to choose between "IS
  // NULL" and "= ?" in its WHERE.
  is_null = indicator == SQL_NULL_DATA;
  version = found && !is_null ? stored : 0;
  return found;
}

// Stands in for ReadVersion on a table without a version column. The UPDATE's row count could not
// tell a missing row from one whose values are already equal, so existence is settled beforehand.
bool RowExists(RecordCall& call, const UpdateText& text) {
  GDBStmt& stmt = call.Stmt();
  text.key_values.Run(stmt, "SELECT COUNT(*) FROM " + call.Table().GetQuotedName() + "\nWHERE " + text.keys);
  double count = 0;
  SQLLEN indicator = 0;
  stmt.BindCol(1, SQL_C_DOUBLE, &count, sizeof count, &indicator);
  const bool found = stmt.Fetch() == 1 && count >= 1;
  stmt.Reset();
  return found;
}

// Adds one column to the SET list and, while compare_flag is on, its term to the comparison. For a
// number column qty with the value 5, that is "qty=?" and "qty<>? OR qty IS NULL", with 5 bound
// once in each list. compare_flag belongs to the caller's loop and carries over to the next
// column.
void AddSetItem(RecordCall& call, const GDBColumn& column, const ZenItem& member, bool& compare_flag,
                const GStr& collation, UpdateText& text) {
  text.set += text.set_items++ == 0 ? "\n\t" : ",\n\t";
  text.set += column.quoted_name;
  // A skip list decides anew for each column and overrides compare_data. A listed column is still
  // set, but a difference in it alone does not cause a write.
  if (!call.Options().skip_compare.IsEmpty()) compare_flag = !ListsColumn(call.Options().skip_compare, column.name);
  // The OR goes in before the term is known, so each path below that runs with the flag on must
  // add a term or replace the whole text.
  if (!text.compare.IsEmpty() && compare_flag) text.compare += "\n\tOR ";
  ConvertedValue converted = ConvertValue(kFunc, column, member);
  // A failed conversion is only noted here; the caller raises what was noted after its loop,
  // before a statement is sent.
  call.NoteValue(column, converted.error);
  if (converted.empty) {
    text.set += "=NULL";
    // "<>" against NULL is never true in SQL, so a change to NULL has to be detected this way.
    if (compare_flag) text.compare += column.quoted_name + " IS NOT NULL";
    return;
  }
  text.set += "=?";
  text.set_values.Add(converted.bound);
  if (!compare_flag) return;
  const bool sql_server = call.Context().GetDialect().sql_server;
  const bool long_text = column.sql_type == SQL_LONGVARCHAR || column.sql_type == SQL_WLONGVARCHAR;
  if (GroupOf(column.sql_type) == TypeGroup::kBinary ||
      (sql_server && long_text && converted.bound.bytes.size() > kLongCompareLimit)) {
    // Not comparable: the row is written.
    text.compare = "1=1";
    // Replacing the text dropped its question marks, so their values must go too, or the UPDATE
    // would bind more values than it has places. Terms that a skip list adds later follow "1=1"
    // with OR and leave it true.
    text.compare_values.Clear();
    compare_flag = false;
    return;
  }
  if (sql_server && long_text) {
    // SQL Server does not accept "<>" on its old long text types but does accept LIKE. Wildcards
    // in the value are escaped so that they match only themselves.
    GStr pattern(converted.bound.bytes.c_str());
    EscapeLikePattern(pattern);
    text.compare += column.quoted_name + " NOT LIKE ? OR " + column.quoted_name + " IS NULL";
    text.compare_values.AddText(column, pattern);
    return;
  }
  // A stored NULL makes "<>" unknown, hence the added IS NULL. The collation is left off other
  // types, where COLLATE would be an error.
  text.compare += column.quoted_name + "<>?" + (IsCharacterType(column.sql_type) ? collation : GStr()) + " OR " +
                  column.quoted_name + " IS NULL";
  text.compare_values.Add(converted.bound);
}

}  // namespace

// Sorts the columns into key condition, SET list and comparison, checks the row and its version,
// then sends one UPDATE that repeats the version check in its WHERE. That repetition closes the
// gap between the read and the write.
bool DbUpdateRecord(ZenItem& result, const PositionalArguments& arguments) {
  RecordCall call(kFunc, arguments, kUpdateOptions.data(), result);
  if (!call.Proceed()) return true;
  call.Open(false, false);
  GDBTable& table = call.Table();
  // Without a key the WHERE clause would have nothing to pick out the row.
  if (table.GetPrimaryKeyCount() == 0) RaiseTrans(DbError(28, kFunc, {{"table", table.GetName()}}), false);
  call.CheckStrict();
  const GStr collation = CollationClause(call);

  UpdateText text;
  bool compare_flag = call.Options().compare_data;
  const GStr version_column = table.GetVersionColumn();
  for (int i = 0; i < table.GetColumnCount(); ++i) {
    const GDBColumn& column = *table.GetColumn(i);
    const refptr<ZenItem> member = call.Values().Member(column);
    if (!column.updatable && !column.primary_key) {
      if (member && !call.Options().ignore_nonupdatable) {
        call.Raise(DbError(36, kFunc, {{"table", table.GetName()}, {"field", column.name}}), true);
      }
      continue;
    }
    // A key column only selects the row and does not reach the SET list. Its absence is noted as
    // an error, since a condition built from part of a key could match several rows.
    if (column.primary_key) {
      if (!member) {
        call.NoteValue(column, DbError(4, kFunc, {{"field", column.name}}));
      } else {
        call.NoteValue(column, KeyCondition(kFunc, column, *member, false, text.keys, " AND ", text.key_values));
      }
      continue;
    }
    if (!member) continue;
    // The form's version serves only for the check; the number written is computed from the stored
    // one.
    if (!version_column.IsEmpty() && column.name.CompareNoCase(version_column.c_str()) == 0) {
      text.has_version_value = true;
      text.version_value = member->GetString();
      continue;
    }
    AddSetItem(call, column, *member, compare_flag, collation, text);
  }
  call.RaiseNoted();

  return PassingSQLErrors(kFunc, &table.GetName(), [&] {
    long current = 0;
    bool current_null = false;
    if (!version_column.IsEmpty()) {
      if (!ReadVersion(call, text, current, current_null)) call.Raise(DbError(12, kFunc), false);
      // With 5 stored, a form that sends 4 gets D013. A stored NULL or 0 is not compared, and
      // neither is a form without a version; the UPDATE's own version condition still applies to
      // both.
      if (text.has_version_value && current > 0 && std::atol(text.version_value.c_str()) != current) {
        table.SetDirty();
        call.Raise(DbError(13, kFunc), false);
      }
    } else if (!RowExists(call, text)) {
      table.SetDirty();
      call.Raise(DbError(12, kFunc), false);
    }
    // Existence and version have been checked by now, so an empty change still reports a missing
    // row or a moved version.
    if (text.set_items == 0) {
      TraceLine("No values specified for update.");
      if (!version_column.IsEmpty() && !text.has_version_value) {
        call.Values().WriteBack("_ver", ZenItem(static_cast<double>(current), 0));
      }
      result.SetBool(call.Options().always_true);
      return true;
    }
    GStr sql = "UPDATE " + table.GetQuotedName() + " SET " + text.set;
    long next = current;
    BoundValues bound;
    // Values follow the order of the question marks: SET, keys, version, comparison. The new
    // version is written into the text as a number and takes no place here.
    bound.AddAll(text.set_values);
    bound.AddAll(text.key_values);
    GStr where = "\nWHERE " + text.keys;
    if (!version_column.IsEmpty()) {
      const GDBColumn& column = *table.FindColumn(version_column.c_str());
      next = NextVersion(current, column.size);
      sql += GStr::Format("\n\t,%s=%ld", column.quoted_name.c_str(), next);
      // The row is changed only at the version just checked: a writer in
      // between makes this update find no row.
      if (current_null) {
        where += " AND " + column.quoted_name + " IS NULL";
      } else {
        where += " AND " + column.quoted_name + " = ?";
        bound.AddText(column, GStr::Format("%ld", current));
      }
    }
    sql += where;
    if (!text.compare.IsEmpty()) {
      sql += " AND (\n\t" + text.compare + "\n)";
      bound.AddAll(text.compare_values);
    }
    RunVersionCheckedHook();
    bound.Run(call.Stmt(), sql);
    const bool updated = call.Stmt().RowCount() > 0;
    call.Stmt().Reset();
    TraceLine(updated ? "Update needed" : "No changes");
    // No row changed means either equal values or a version that moved after the first read.
    // Reading it again tells them apart: the same version, or still NULL, means that nothing
    // needed writing.
    if (!updated && !version_column.IsEmpty()) {
      long now = 0;
      bool now_null = false;
      if (!ReadVersion(call, text, now, now_null) || now != current || now_null != current_null) {
        table.SetDirty();
        call.Raise(DbError(13, kFunc), false);
      }
    }
    call.ReportOwnTransaction();
    result.SetBool(call.Options().always_true || updated);
    if (updated) {
      table.SetDirty();
      if (call.Options().placement.commit) call.Commit();
    }
    if (!version_column.IsEmpty()) {
      // Gives the form the version the row now has, so that a second save from it passes the
      // check. It is `next` only if the UPDATE took effect.
      call.Values().WriteBack("_ver", ZenItem(static_cast<double>(updated ? next : current), 0));
    }
    return true;
  });
}

}  // namespace dbfuncs
