// db_create_record: one row inserted from a form's values, its key
// generated where the form gives none (the next id, a GUID, or the
// database's autoincrement) and written back to the request.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <sqlext.h>

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/foundation/codecs/guid.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/db/record_call.h"
#include "platform/com/guid_text.h"

namespace dbfuncs {

namespace {

constexpr char kFunc[] = "db_create_record";
constexpr int kSqlGuid = -11;

constexpr auto kCreateOptions = RecordOptionsWith(FuncParamEntry{"output_clause", false, {ZEN_BOOL}},
                                                  FuncParamEntry{"ignore_nonupdatable", false, {ZEN_BOOL}},
                                                  FuncParamEntry{"identity_insert", false, {ZEN_BOOL}});

// The empty text counts as no number, and a sign, a blank or a decimal point fails too, so "12"
// passes while "-1" and "1.0" do not.
bool IsDigits(const char* text) {
  if (!*text) return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// The count stays 0 when no row comes back, which callers take as "not in use". The statement is
// reset at the end so that the next query can run on it.
double CountRows(GDBStmt& stmt, const BoundValues& bound, const GStr& sql) {
  bound.Run(stmt, sql);
  double count = 0;
  SQLLEN indicator = 0;
  stmt.BindCol(1, SQL_C_DOUBLE, &count, sizeof count, &indicator);
  if (stmt.Fetch() != 1) count = 0;
  stmt.Reset();
  return count;
}

// The insert as it is built column by column.
struct InsertText {
  GStr columns;
  GStr values;
  GStr keys;
  BoundValues value_params;
  BoundValues key_params;
  int inserted = 0;
  const GDBColumn* identity = nullptr;   // an autoincrement key filled by the database
  const GDBColumn* generated = nullptr;  // a key made here
  ZenItem generated_value;
  bool identity_insert = false;
  // Stays undef unless the version column was filled here, which is how the end of the insert
  // knows whether to write it back.
  ZenItem version_value;
};

// The next free id of the table's integer key: ids taken behind the
// engine's back are stepped over, the cached highest id read again.
double NextFreeId(RecordCall& call, const GDBColumn& column) {
  GDBTable& table = call.Table();
  // On SQL Server these hints keep the counted key range locked until the transaction ends, so no
  // other session can take the id between the count and the insert.
  const GStr hint = call.Context().GetDialect().sql_server ? " WITH (UPDLOCK,SERIALIZABLE)" : "";
  // If the cached highest id is 41 and another program has already inserted 42, the count for 42
  // is 1, the cache is dropped, and the next round starts from the id the table really holds.
  for (;;) {
    const double id = table.GetNextID();
    if (id <= 0) {
      call.Raise(DbError(23, kFunc, {{"column", column.name}, {"table", table.GetName()}}), true);
    }
    BoundValues key;
    key.AddText(column, GStr::Format("%.0lf", id));
    const GStr sql = "SELECT COUNT(*) FROM " + table.GetQuotedName() + hint + " WHERE " + column.quoted_name + " = ?";
    if (CountRows(call.Stmt(), key, sql) <= 0) return id;
    TraceLine("Highest ID is already in use - flushing cached value before retrying..");
    table.ForgetHighestID();
  }
}

// Either marks the column as filled by the database or leaves a new key in `generated_value`. A
// type that is neither integer nor GUID changes nothing, and the caller goes on with the member as
// the form gave it.
void GenerateKey(RecordCall& call, const GDBColumn& column, InsertText& text) {
  if (GroupOf(column.sql_type) == TypeGroup::kInteger) {
    if (column.identity) {
      text.identity = &column;
      return;
    }
    const double id = NextFreeId(call, column);
    text.generated = &column;
    text.generated_value.SetNumber(id, 0);
    return;
  }
  if (column.sql_type == kSqlGuid) {
    GUID guid;
    const HRESULT hr = CoCreateGuid(&guid);
    if (!SUCCEEDED(hr)) ThrowAssertion("SUCCEEDED(hr)", "db_create_record", __LINE__);
    const GStr braced = ClsidToString(guid);
    text.generated = &column;
    // The surrounding braces are cut off: 38 characters become 36. The length is passed along
    // because the cut piece has no terminator of its own.
    text.generated_value.SetString(braced.view().substr(1, braced.GetLength() - 2).data(), braced.GetLength() - 2);
  }
}

// A conversion error is noted rather than raised, so one call can report the bad values of several
// columns.
void AddValue(RecordCall& call, const GDBColumn& column, const ZenItem& member, InsertText& text) {
  if (text.inserted++ > 0) {
    text.columns += ",\n\t";
    text.values += ",\n\t";
  }
  text.columns += column.quoted_name;
  ConvertedValue converted = ConvertValue(kFunc, column, member);
  call.NoteValue(column, converted.error);
  // NULL is written into the statement itself and must add no parameter, or later values would
  // slip to the wrong mark: three columns with the second empty give "?, NULL, ?" and two
  // parameters.
  if (converted.empty) {
    text.values += "NULL";
    return;
  }
  text.values += "?";
  text.value_params.Add(converted.bound);
}

GStr InsertStatement(RecordCall& call, const InsertText& text) {
  const SqlDialect& dialect = call.Context().GetDialect();
  const GStr quoted = call.Table().GetQuotedName();
  GStr sql = "INSERT INTO " + quoted + "\n(\n\t" + text.columns + "\n)\nVALUES\n(\n\t" + text.values + "\n)";
  // The generated key is asked for only when the values have a basename, the same condition under
  // which the caller reads it and writes it back.
  const bool fetch_identity = text.identity && !call.Values().Basename().IsEmpty();
  if (fetch_identity && dialect.identity_returning) sql += " RETURNING " + text.identity->quoted_name;
  if (fetch_identity && dialect.identity_in_batch) sql += GStr(";\n") + dialect.identity_query;
  // The switch is turned off again in the same batch, as SQL Server allows it to be on for one
  // table per session at a time.
  if (text.identity_insert && dialect.identity_insert_switch) {
    sql = GStr::Format("SET IDENTITY_INSERT %s ON;\n%s;\nSET IDENTITY_INSERT %s OFF", quoted.c_str(), sql.c_str(),
                       quoted.c_str());
  }
  return sql;
}

// The key the database gave the autoincrement column; undef when unknown.
ZenItem ReadIdentity(RecordCall& call) {
  const SqlDialect& dialect = call.Context().GetDialect();
  GDBStmt& stmt = call.Stmt();
  if (!dialect.identity_returning && !dialect.identity_in_batch) {
    stmt.Reset();
    if (!dialect.identity_query) return ZenItem();
    stmt.ExecDirect(GStr(dialect.identity_query));
  }
  // The insert itself may yield a result without columns, so results are stepped through until one
  // has columns; running out of them means the key is unknown.
  while (stmt.NumResultCols() == 0) {
    if (stmt.MoreResults() != 1) return ZenItem();
  }
  double key = 0;
  SQLLEN indicator = 0;
  stmt.BindCol(1, SQL_C_DOUBLE, &key, sizeof key, &indicator);
  const bool found = stmt.Fetch() == 1 && indicator != SQL_NULL_DATA;
  stmt.Reset();
  return found ? ZenItem(key, 0) : ZenItem();
}

// After given values went into a serial column, its sequence continues
// above the highest of them.
void ResyncSerial(RecordCall& call) {
  for (int i = 0; i < call.Table().GetColumnCount(); ++i) {
    const GDBColumn& column = *call.Table().GetColumn(i);
    if (!column.identity) continue;
    BoundValues names;
    // PostgreSQL parses the first argument as an identifier, so the table name needs its quotes,
    // but takes the second literally, so the column name goes unquoted.
    names.AddText(column, call.Table().GetQuotedName());
    names.AddText(column, column.name);
    names.Run(call.Stmt(), "SELECT setval(pg_get_serial_sequence(?, ?), (SELECT MAX(" + column.quoted_name + ") FROM " +
                               call.Table().GetQuotedName() + "))");
    call.Stmt().Reset();
  }
}

}  // namespace

// Works in two phases. The loop over the table's columns settles each value and collects errors
// without stopping; RaiseNoted then reports them before the duplicate check and the insert run.
bool DbCreateRecord(ZenItem& result, const PositionalArguments& arguments) {
  RecordCall call(kFunc, arguments, kCreateOptions.data(), result);
  if (!call.Proceed()) return true;
  call.Open(true, true);
  call.CheckStrict();
  GDBTable& table = call.Table();
  const GStr& version_column = table.GetVersionColumn();
  InsertText text;
  for (int i = 0; i < table.GetColumnCount(); ++i) {
    const GDBColumn& column = *table.GetColumn(i);
    bool updatable = column.updatable;
    bool identity = column.identity;
    // With identity_insert an autoincrement column is handled like an ordinary one, so the form's
    // value goes into the insert.
    if (call.Options().identity_insert && identity) {
      updatable = true;
      identity = false;
      text.identity_insert = true;
    }
    // Passing over the column here drops a form value for it quietly; further down the same value
    // would be noted as error 36.
    if (!updatable && call.Options().ignore_nonupdatable) continue;
    refptr<ZenItem> member = call.Values().Member(column);
    // Binary content is not judged by its text, so a binary member counts as given even if its
    // first byte is zero.
    const bool absent = !member || (member->GetType() != ZEN_BINARY && *member->GetString() == '\0');
    const bool is_version = !version_column.IsEmpty() && column.name.CompareNoCase(version_column.c_str()) == 0;
    // Keys are made for single-column primary keys only; the parts of a composite key must come
    // from the form.
    if (table.GetPrimaryKeyCount() == 1 && column.primary_key && absent) {
      if (identity) {
        text.identity = &column;
        continue;
      }
      GenerateKey(call, column, text);
      // `absent` keeps its value although the member is now set, which keeps a generated key out
      // of the duplicate condition below.
      if (text.generated == &column) member = new ZenItem(text.generated_value);
    } else if (is_version && column.default_value.IsEmpty()) {
      // A version of digits is kept, so "12" stays 12; a missing one or a text such as "v2" starts
      // at 1.
      const bool given = member && IsDigits(member->GetString());
      text.version_value = given ? ZenItem(*member) : ZenItem(1.0, 0);
      member = new ZenItem(text.version_value);
    }
    if (!updatable && member) {
      call.NoteValue(column, DbError(36, kFunc, {{"table", table.GetName()}, {"field", column.name}}));
      continue;
    }
    // A column without a value is left out of the insert, so the database applies its default or
    // NULL.
    if (!member) {
      if (column.nullable != SQL_NULLABLE && !identity && updatable && !is_version) {
        call.NoteValue(column, DbError(4, kFunc, {{"field", column.name}}));
      }
      continue;
    }
    AddValue(call, column, *member, text);
    if (column.primary_key && !absent) {
      call.NoteValue(column, KeyCondition(kFunc, column, *member, false, text.keys, "\n\tAND ", text.key_params));
    }
  }
  if (text.inserted == 0) call.Note(DbError(12, kFunc));
  call.RaiseNoted();

  return PassingSQLErrors(kFunc, &table.GetName(), [&] {
    const GStr hint = call.Context().GetDialect().sql_server ? " WITH (UPDLOCK,SERIALIZABLE)" : "";
    // A generated key skips this check. For given keys the hint again holds the range until the
    // insert.
    if (!text.keys.IsEmpty() && !text.generated &&
        CountRows(call.Stmt(), text.key_params, "SELECT COUNT(*) FROM " + table.GetQuotedName() + hint + " WHERE " +
                                                   text.keys) > 0) {
      call.Raise(DbError(25, kFunc, {{"table", table.GetName()}, {"where", text.keys}}), true);
    }
    text.value_params.Run(call.Stmt(), InsertStatement(call, text));
    if (text.identity && !call.Values().Basename().IsEmpty()) {
      // Comes before the reset below, which would discard a key still waiting in the results.
      call.Values().WriteBack(text.identity->name, ReadIdentity(call));
    }
    call.Stmt().Reset();
    if (text.identity_insert && call.Context().GetDialect().serial_sequence_resync) ResyncSerial(call);
    call.ReportOwnTransaction();
    if (call.Options().placement.commit) call.Commit();
    result.SetBool(true);
    table.SetDirty();
    // The generated key and the version reach the request after the insert and any commit, so an
    // error raised earlier leaves both unwritten.
    if (text.generated) call.Values().WriteBack(text.generated->name, text.generated_value);
    if (text.version_value.GetType() != ZEN_UNDEF) call.Values().WriteBack("_ver", text.version_value);
    return true;
  });
}

}  // namespace dbfuncs
