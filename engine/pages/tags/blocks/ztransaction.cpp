// ztransaction: the body inside a database transaction of the request's
// thread, committed at the end of the tag, or rolled back when anything in
// it failed.
#include <memory>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/db/connection/secret_mask.h"
#include "engine/db/layer/gdbtransaction.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/tags/blocks/block_tags.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr int kErrorLevel = 3;

// Null for a transaction of another kind; the callers test for that and then leave out the
// settings only a GDBTransaction has.
GDBTransaction* OursOf(DBLayerTransaction* transaction) { return dynamic_cast<GDBTransaction*>(transaction); }

// The thread's transaction this tag may join: by the context's name, then
// by its connection string; with neither, the first joinable one.
DBLayerTransaction* FindJoinable(GThread& thread, const GStr& context, const GStr& conn) {
  // The thread's list is searched in its own order and the first match wins.
  for (DBLayerTransaction* transaction : thread.GetTransactions()) {
    // An empty context means that no connection string was given either, because GenerateOutput
    // puts the string's digest in its place.
    if (context.IsEmpty()) {
      if (transaction->IsJoinable()) return transaction;
      continue;
    }
    GDBTransaction* ours = OursOf(transaction);
    if (!ours) continue;
    const GDBContext& db = ours->GetDBContext();
    if (db.GetLabel().CompareNoCase(context.c_str()) == 0) return transaction;
    // The string itself is compared as well as the label, so a transaction opened under a named
    // context can still be joined by a tag that gives only the connection string.
    if (!conn.IsEmpty() && db.GetConnectionString().CompareNoCase(conn.c_str()) == 0) return transaction;
  }
  return nullptr;
}

}  // namespace

void ZTransaction::SetAttribute(const GStr& name, const GStr& value) {
  // The three spellings fill one field, so the one set last counts.
  if (IsNamed(name, "connstring") || IsNamed(name, "connectionstring") || IsNamed(name, "connection_string")) {
    SetField(kConnStr, value);
  } else if (!SetFieldByName(name, value, kDbContext, kFieldCount)) {
    ZTag::SetAttribute(name, value);
  }
}

void ZTransaction::GenerateOutput(GHttpRequest& request) {
  TraceScope trace("ZTransaction::GenerateOutput");
  GThread* thread = request.GetThread();
  const bool use_current = !Field(kUseCurrentTransaction).IsEmpty() && EvalBool(request, Field(kUseCurrentTransaction));
  GStr context = ExpandText(request, Field(kDbContext), kNoQuoting, false);
  context.MakeLower();
  const GStr conn = ExpandText(request, Field(kConnStr), kNoQuoting, false);
  // This test must come before the digest is put into context; after that, a tag with only a
  // connection string would seem to have both attributes.
  if (!context.IsEmpty() && !conn.IsEmpty()) ThrowTagError("attributes dbcontext and connstr cannot both be set");
  // A context made from a connection string is held under its digest.
  if (!conn.IsEmpty()) context = GStr(GMD5(conn.c_str(), conn.GetLength()).HexDigest());
  // Only an engine thread has transactions.
  if (!thread) ThrowNotStarted(context, conn);

  // The settings are evaluated before anything is begun, so an expression that throws here leaves
  // no transaction to end. Begin passes on only a timeout above 0, a deadlock mode of 0 or more
  // and a pooling other than kPoolByDefault.
  Settings settings;
  if (!Field(kQueryTimeout).IsEmpty()) settings.query_timeout = EvalTruncated(request, Field(kQueryTimeout));
  if (!Field(kDeadlockMode).IsEmpty()) settings.deadlock_mode = EvalTruncated(request, Field(kDeadlockMode));
  if (!Field(kPooling).IsEmpty()) {
    settings.pooling = EvalBool(request, Field(kPooling)) ? GDBContext::kPoolAlways : GDBContext::kPoolNever;
  }

  DBLayerTransaction* joined = nullptr;
  if (use_current) {
    joined = FindJoinable(*thread, context, conn);
    if (!joined) TraceLine("Found no matching transaction - ignoring use_current_transaction=true");
  }

  // Begin sets this as soon as the transaction exists, so that the handlers and the last line know
  // whether there is one to end, even when a later step of Begin throws.
  bool begun = false;
  try {
    Begin(request, *thread, joined, context, conn, settings, begun);
    GPagePart::GenerateOutput(request);
  } catch (GTransExc* raised) {
    // Exceptions are thrown as pointers, so the handler owns this one and frees it on leaving. It
    // is not thrown again: control goes on to End below, with the transaction already marked
    // failed.
    std::unique_ptr<GFatalExc> owned(raised);
    thread->MarkTransactionFailed();
    if (raised->MarkHandled()) request.HandleError(raised->GetError(), this);
    raised->Uncount();
  } catch (GFatalExc* raised) {
    // Marked before it is ended, so that EndTransaction finds the failure recorded.
    thread->MarkTransactionFailed();
    if (begun) {
      try {
        thread->EndTransaction();
      } catch (GFatalExc* ending) {
        // A second failure while ending is dropped, so that the page gets the first one, which is
        // the cause.
        delete ending;
      }
    }
    // Passes on the same pointer, which is why this handler must not delete it.
    throw;
  }
  // Reached after a normal body and after a GTransExc, but begun is still false when Begin raised
  // before it had a transaction.
  if (begun) End(request, *thread);
}

void ZTransaction::Begin(GHttpRequest& request, GThread& thread, DBLayerTransaction* joined, const GStr& context,
                         const GStr& conn, const Settings& settings, bool& begun) {
  const GStr isolation = ExpandText(request, Field(kIsolation), kNoQuoting, false);
  if (!isolation.IsEmpty()) TraceLine("isolation = '%.128s'", isolation.c_str());
  DBLayerTransaction* transaction = nullptr;
  if (joined) {
    TraceLine("Using current transaction");
    if (!isolation.IsEmpty()) {
      // Isolation is set on the transaction being joined, before the nested begin; one of another
      // kind keeps its own.
      if (GDBTransaction* ours = OursOf(joined)) ours->SetIsolation(isolation.c_str());
    }
    transaction = thread.BeginTransaction(*joined);
  } else {
    // Empty texts are passed as null pointers, so an attribute left out differs from a value.
    transaction = thread.BeginTransaction(context.IsEmpty() ? nullptr : context.c_str(),
                                          conn.IsEmpty() ? nullptr : conn.c_str(),
                                          isolation.IsEmpty() ? nullptr : isolation.c_str());
  }
  if (!transaction) ThrowNotStarted(context, conn);
  // Set before the settings below, because expanding the priority or applying a setting may throw
  // and the transaction must then still be ended.
  begun = true;
  GDBTransaction* ours = OursOf(transaction);
  const GStr priority = ExpandText(request, Field(kDeadlockPriority), kNoQuoting, false);
  if (ours && !priority.IsEmpty()) {
    TraceLine("deadlock_priority = '%.128s'", priority.c_str());
    ours->SetDeadlockPriority(priority);
  }
  if (ours && settings.query_timeout > 0) ours->SetQueryTimeout(settings.query_timeout);
  if (ours && settings.pooling != GDBContext::kPoolByDefault) ours->SetPooling(settings.pooling);
  if (ours && settings.deadlock_mode >= 0) ours->SetDeadlockMode(settings.deadlock_mode);
}

void ZTransaction::ThrowNotStarted(const GStr& context, const GStr& conn) const {
  // The connection string is tested first: when there is one, context holds only its digest, which
  // would tell the reader nothing.
  if (!conn.IsEmpty()) {
    // The message reaches pages and logs: the password stays out of it.
    SecretMask passwords;
    for (const GStr& password : ConnectionStringPasswords(conn)) passwords.Add(password);
    ThrowTagError(GStr::Format("Could not start DB transaction for connection string '%s'",
                               passwords.Apply(conn).c_str()));
  }
  ThrowTagError(GStr::Format("Could not start DB transaction for dbcontext '%.128s'",
                             context.IsEmpty() ? "<default>" : context.c_str()));
}

void ZTransaction::End(GHttpRequest& request, GThread& thread) {
  DBLayerTransaction* transaction = thread.GetTransaction();
  // An error level of 3 counts as a failure of the transaction, while 2 still lets it commit.
  if (request.IsAborted() || request.GetErrorLevel() >= kErrorLevel) transaction->AddError();
  // The request's state is refreshed before the test of whether the client is still there.
  request.UpdateStats();
  const bool client_gone = !request.IsOutputOpen() && !request.IsIgnoringClientDisconnect();
  // A lost client is reported only when nothing else has failed, so it never hides an earlier
  // error. The error is added before EndTransaction, which ends the transaction in each of these
  // cases.
  if (!request.IsAborted() && client_gone && transaction->GetErrorCount() == 0) {
    request.HandleError(refptr<GErrMsg>(new GErrMsg('D', 30)), this);
    transaction->AddError();
  }
  thread.EndTransaction();
}
