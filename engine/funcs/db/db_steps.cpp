// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "engine/funcs/db/db_steps.h"

#include <cctype>

#include "engine/core/dblayer/db_layer_transaction.h"
#include "engine/db/layer/gdbtransaction.h"
#include "engine/db/layer/layer_context.h"
#include "engine/funcs/registry/func_options.h"
#include "engine/funcs/requests/current_request.h"

namespace dbfuncs {

namespace {

// Follows the outer links to the end: for a transaction inside two others it returns the first one
// opened. Null in gives null out.
DBLayerTransaction* Outermost(DBLayerTransaction* transaction) {
  while (transaction && transaction->GetOuter()) transaction = transaction->GetOuter();
  return transaction;
}

// Yields null for a missing global, an unknown table and a table object of another layer type
// alike, so the callers have a single case to turn into D001.
refptr<GDBTable> Lookup(const GStr& table, const GStr& context) {
  GGlobal* global = requests::CurrentGlobal();
  if (!global) return nullptr;
  // An empty context name means the default context, which GetDBTable is asked for with a null
  // pointer.
  const refptr<DBLayerTable> found =
      global->GetDBTable(table.c_str(), context.IsEmpty() ? nullptr : context.c_str(), true);
  LayerTable* ours = dynamic_cast<LayerTable*>(found.get());
  return ours ? refptr<GDBTable>(&ours->Get()) : nullptr;
}

}  // namespace

// The label comes from the outermost transaction, so a nested one does not change where tables are
// looked up.
GStr CurrentContextName() {
  GThread* thread = requests::CurrentThread();
  DBLayerTransaction* outermost = thread ? Outermost(thread->GetTransaction()) : nullptr;
  return outermost ? outermost->GetContextLabel() : GStr();
}

// Raised as GFuncExc and not counted against the transaction, unlike the errors that pass through
// RaiseTrans.
refptr<GDBTable> FindTable(const char* func, const GStr& table) {
  refptr<GDBTable> found = Lookup(table, CurrentContextName());
  if (!found) throw new GFuncExc(DbError(1, func, {{"table", table}}));
  return found;
}

refptr<GDBTable> FindTableIn(const char* func, const GStr& table, const GStr& context, bool count) {
  refptr<GDBTable> found = Lookup(table, context);
  if (!found) RaiseTrans(DbError(1, func, {{"table", table}}), count);
  return found;
}

void CountError() {
  if (GThread* thread = requests::CurrentThread()) thread->MarkTransactionFailed();
}

refptr<GErrMsg> DbError(int code, const char* func, ErrorTexts attributes) {
  refptr<GErrMsg> error = CodedError('D', code, attributes);
  error->SetAttr("func", func);
  return error;
}

// Counting comes first because nothing after the throw runs.
void RaiseTrans(const refptr<GErrMsg>& error, bool count) {
  if (count) CountError();
  throw new GTransExc(error.get());
}

// Returns to the caller, which carries on with its work; without a current request the error goes
// nowhere.
void ReportToRequest(const refptr<GErrMsg>& error) {
  if (const refptr<GHttpRequest> request = requests::CurrentRequest()) request->HandleError(error);
}

// Callers use this to decide whether a text is a table name or SQL: "order_1" passes, while
// "1order", "a.b", "a b" and an empty text do not. The casts matter because the ctype functions
// are undefined for negative char values.
bool IsIdentifier(std::string_view text) {
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
  for (const char c : text) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// The defaults given here repeat the initialisers of Placement, so a change to one needs the same
// change in the other.
Placement ReadPlacement(const ZenItem* options) {
  Placement read;
  read.context = GetParamString(options, "dbcontext", "");
  read.use_current_transaction = GetParamBool(options, "use_current_transaction", true);
  read.isolation = GetParamString(options, "isolation", "");
  read.commit = GetParamBool(options, "commit", false);
  return read;
}

void ResetToList(ZenItem& result) {
  result.Reset();
  result.SetList();
}

void Append(ZenItem& list, const ZenItem& value, const char* name) { list.AddToList(&value, name, true); }

ZenItem TextOrUndef(const GStr& text) { return text.IsEmpty() ? ZenItem() : ZenItem(text.c_str()); }

}  // namespace dbfuncs
