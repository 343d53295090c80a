// The steps every database function shares: the database context of the
// current transaction, the table lookup with its D001, the error counting
// that makes the current transaction roll back, and the attributes a
// database error gets on its way out of a function.
#pragma once

#include "common/refptr.h"
#include "engine/db/table/gdbtable.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/gstr.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/values/model/zen_item.h"

class GDBContext;
class GThread;
class GHttpRequest;

namespace dbfuncs {

// The context of the current transaction's outermost one (its name), or ""
// for the default context when the thread has no transaction.
GStr CurrentContextName();
// The table `table` of the current context once its metadata is read; D001
// with "func" and "table" as GFuncExc when the database has none.
refptr<GDBTable> FindTable(const char* func, const GStr& table);
// The same in the context `context` ("" the default one); the error as
// GTransExc, counted when `count`.
refptr<GDBTable> FindTableIn(const char* func, const GStr& table, const GStr& context, bool count);

// Counts an error against the current outermost transaction, if any.
void CountError();
// The catalogued error D`code` with "func" and `attributes`.
refptr<GErrMsg> DbError(int code, const char* func, ErrorTexts attributes = {});
// Raises `error` as GTransExc, counted first when `count`.
[[noreturn]] void RaiseTrans(const refptr<GErrMsg>& error, bool count);
// Reports `error` to the request without raising it (D029).
void ReportToRequest(const refptr<GErrMsg>& error);

// Runs `work`; a GSQLExc leaving it is counted, gets "func" (and "table"
// when `table` is not null) and passes on.
template <class Work>
auto PassingSQLErrors(const char* func, const GStr* table, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (GSQLExc* raised) {
    CountError();
    raised->GetError()->SetAttr("func", func);
    if (table) raised->GetError()->SetAttr("table", table->c_str());
    throw;
  }
}

// Where a function's statement runs, from its options "dbcontext",
// "use_current_transaction", "isolation" and "commit" (null: none given).
struct Placement {
  GStr context;
  bool use_current_transaction = true;
  GStr isolation;
  bool commit = false;

  const char* Isolation() const { return isolation.IsEmpty() ? nullptr : isolation.c_str(); }
};
Placement ReadPlacement(const ZenItem* options);

// An ASCII letter or '_', then letters, digits or '_'.
bool IsIdentifier(std::string_view text);

// A list value made empty; the result reset every function starts with.
void ResetToList(ZenItem& result);
// Appends `value` to the list `list` under `name` (null: unnamed).
void Append(ZenItem& list, const ZenItem& value, const char* name = nullptr);
// A string value, or undef for an empty text.
ZenItem TextOrUndef(const GStr& text);

}  // namespace dbfuncs
