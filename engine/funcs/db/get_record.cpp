// db_get_record: one row read into a record, by its numeric primary key or
// by a condition.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <sqlext.h>

#include "engine/db/scope/gsql_scope.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/values/scopes/scope_stack.h"

namespace dbfuncs {

namespace {

constexpr char kFunc[] = "db_get_record";

// Turns a number into a SELECT on the table's single integral key column. With a key column id and
// the argument 42, the statement ends in "WHERE", the quoted name of id, and "= 42".
GStr ByNumber(const GStr& table_argument, double key) {
  TraceLine("Query argument is numeric (%.0lf), using primary key", key);
  const refptr<GDBTable> table = FindTable(kFunc, table_argument);
  const GDBColumn* key_column = nullptr;
  for (int i = 0; i < table->GetColumnCount(); ++i) {
    // Keeps the last flagged column, which is the right one only because a key of several columns
    // is refused below.
    if (table->GetColumn(i)->primary_key) key_column = table->GetColumn(i);
  }
  // Does not return, since RaiseTrans throws; the code after each call relies on that, for example
  // to use `key_column` without another null test.
  auto fail = [&](int code, const GStr& debug) {
    refptr<GErrMsg> error = DbError(code, kFunc, {{"table", table_argument}});
    if (!debug.IsEmpty()) error->AddDebugInfo(debug.c_str());
    RaiseTrans(error, true);
  };
  if (table->GetPrimaryKeyCount() != 1 || !key_column) {
    fail(27, GStr::Format("The table has %d PK-columns.", table->GetPrimaryKeyCount()));
  }
  const int type = key_column->sql_type;
  // The key is written into the SQL as a bare whole number, which suits only integer columns.
  if (type != SQL_INTEGER && type != SQL_SMALLINT && type != SQL_TINYINT && type != SQL_BIGINT) {
    const GStr name = GDBStmt::TypeName(type, static_cast<int>(key_column->size), key_column->digits);
    fail(27, GStr::Format("The PK-column is not an integral type: %.128s", name.c_str()));
  }
  // Zero is refused as a key with D026 before any statement is run.
  if (key == 0) fail(26, GStr());
  // The %.0lf format prints no decimals and no exponent, so 1500000 appears as 1500000 and not as
  // 1.5e+06.
  return GStr::Format("SELECT * FROM %s WHERE %.128s = %.0lf", table->GetQuotedName().c_str(),
                      key_column->quoted_name.c_str(), key);
}

// A plain name such as orders goes through FindTable and raises D001 when unknown; a text such as
// "orders o, items i" fails the identifier test and is used as it stands.
GStr ByCondition(const GStr& table_argument, const GStr& condition) {
  TraceLine("Query argument is a string");
  // A plain name can only name a table; a quoted name or a join is the
  // caller's SQL, as is the condition.
  const GStr from =
      IsIdentifier(table_argument.view()) ? FindTable(kFunc, table_argument)->GetQuotedName() : table_argument;
  return GStr::Format("SELECT * FROM %.256s WHERE ", from.c_str()) + condition;
}

}  // namespace

bool DbGetRecord(ZenItem& result, const PositionalArguments& arguments) {
  ResetToList(result);
  const GStr table_argument(arguments[0].GetString());
  const ZenItem& key = arguments[1];
  TraceScope trace(kFunc, [&] {
    return GStr::Format("table='%.256s' arg='%.500s'", table_argument.c_str(), key.GetString());
  });
  // Stays outside PassingSQLErrors: the key errors of ByNumber are already counted by RaiseTrans.
  const GStr sql = key.GetType() == ZEN_NUMBER ? ByNumber(table_argument, key.GetNumber())
                                               : ByCondition(table_argument, GStr(key.GetString()));
  const refptr<GHttpRequest> request = requests::CurrentRequest();
  // Without a request there is no scope stack to run on, and the result is the empty list.
  if (!request) return true;
  return PassingSQLErrors(kFunc, &table_argument, [&] {
    const refptr<GSQLScope> scope =
        new GSQLScope("tmpscope", nullptr, false, false, &request->GetScopeStack(), true, GStr(), nullptr, -1, -1);
    // Declared after `scope`, so the guard is destroyed first, while the scope still exists.
    GScopeGuard pushed(request->GetScopeStack(), scope.get());
    // One row is wanted even if the condition matches several; the limit is set before Init
    // receives the SQL.
    scope->SetMaximum(1);
    scope->Init(sql, GStr("record."), false, true);
    if (scope->First()) {
      if (const refptr<ZenItem> record = scope->GetVariable("record", 0)) result = ZenItem(*record, true);
    } else {
      // The result keeps the empty list from ResetToList.
      TraceLine("No record found.");
    }
    scope->Flush(true);
    return true;
  });
}

}  // namespace dbfuncs
