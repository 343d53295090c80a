// db_contextinfo and flush_db_context: a configured database context
// described, and its table metadata forgotten.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/layer/layer_context.h"
#include "engine/foundation/text/password_items.h"
#include "engine/funcs/db/db_handlers.h"
#include "engine/funcs/db/db_steps.h"
#include "engine/funcs/requests/current_request.h"

namespace dbfuncs {

namespace {

// The context named `name` ("": the default); null when there is none.
// A name that is not configured raises D015.
refptr<DBLayerContext> FindContext(const GStr& name) {
  GGlobal* global = requests::CurrentGlobal();
  if (!global) return nullptr;
  return global->GetDBContext(name.IsEmpty() ? nullptr : name.c_str(), nullptr, false);
}

ZenItem Number(double value) { return ZenItem(value, 0); }

}  // namespace

bool DbContextInfo(ZenItem& result, const PositionalArguments& arguments) {
  result.Reset();
  const bool show_password = arguments.Count() == 2 && arguments[1].GetBool();
  const refptr<DBLayerContext> found = FindContext(GStr(arguments[0].GetString()));
  GDBContext* context = LayerContext::Of(found.get());
  if (!context) return true;
  result.SetList();
  Append(result, ZenItem(context->GetLabel().c_str()), "dbcontext");
  if (!context->GetConnectionString().IsEmpty()) {
    // The string may carry the password; it shows only when asked for.
    const GStr& text = context->GetConnectionString();
    Append(result, ZenItem((show_password ? text : context->GetSecrets().Apply(text)).c_str()), "connstring");
  }
  Append(result, TextOrUndef(context->GetDBMSName()), "dbms_name");
  Append(result, TextOrUndef(context->GetDBMSVersion()), "dbms_version");
  const GStr& source = context->GetSource();
  Append(result, TextOrUndef(show_password ? source : MaskPasswordItems(source)), "source");
  Append(result, TextOrUndef(context->GetSchema()), "schema");
  Append(result, TextOrUndef(context->GetUser()), "username");
  const GStr& password = context->GetPassword();
  Append(result, ZenItem(password.IsEmpty() || show_password ? password.c_str() : kMaskedSecret), "password");
  Append(result, Number(context->GetQueryTimeout()), "query_timeout");
  Append(result, Number(context->GetActiveConnections()), "active_connections");
  Append(result, Number(context->GetIdleConnections()), "idle_connections");
  Append(result, Number(context->GetConnectionsLimit()), "connection_limit");
  Append(result, Number(context->GetIsolationOptions()), "supported_isolations");
  Append(result, Number(context->GetDefaultIsolation()), "default_isolation");
  Append(result, TextOrUndef(context->GetTransInit()), "trans_init");
  Append(result, TextOrUndef(context->GetTransExit()), "trans_exit");
  Append(result, TextOrUndef(context->GetConnInit()), "conn_init");
  Append(result, TextOrUndef(context->GetConnExit()), "conn_exit");
  return true;
}

bool FlushDbContext(ZenItem& result, const PositionalArguments& arguments) {
  result.SetBool(false);
  const refptr<DBLayerContext> found = FindContext(GStr(arguments[0].GetString()));
  LayerContext* context = dynamic_cast<LayerContext*>(found.get());
  if (!context) return true;
  context->Tables().Flush();
  result.SetBool(true);
  return true;
}

}  // namespace dbfuncs
