// The connection pool of a database context.
#include <algorithm>
#include <memory>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/text/password_items.h"
#include "engine/values/scopes/scope_errors.h"
#include "platform/time/clock.h"

namespace {

constexpr uint32_t kPoolMutexWaitMs = 30000;
constexpr uint32_t kGCMutexWaitMs = 1000;
constexpr int32_t kSnapshot = 32;
// How often a taker waiting for a slot looks for a connection given back.
constexpr uint64_t kSlotSliceMs = 20;

void Trace(const GStr& line) {
  if (Tracer().Active()) Tracer().WriteLine(line);
}

unsigned long Address(const void* pointer) { return reinterpret_cast<unsigned long>(pointer); }

// Names the context on an error passing through the pool.
void AddContext(GFatalExc* raised, const GStr& label) {
  if (raised->GetError()) raised->GetError()->SetAttr("context", label);
}

[[noreturn]] void ThrowInvalidIsolation(const char* name, const GStr& label) {
  refptr<GErrMsg> error = new GErrMsg('D', 33);
  error->SetAttr("isolation", name);
  error->SetAttr("context", label);
  throw new GFatalExc(error);
}

// Whether the connection answers its dialect's probe (true without one).
bool AnswersProbe(GDBConn& conn) {
  const char* probe = conn.GetContext()->GetDialect().liveness_probe;
  if (!probe) return true;
  try {
    {
      GDBStmt stmt(conn);
      stmt.ExecDirect(GStr(probe));
    }
    conn.Transact(GDBConn::kRollback);
    return true;
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    conn.SetBroken();
    return false;
  }
}

}  // namespace

GDBConn* GDBContext::GetDBConn(GDBTransaction* transaction, bool run_trans_init, const char* isolation) {
  TraceScope scope("GDBContext::GetDBConn", [&] { return GStr::Format("context='%.128s'", GetLabel().c_str()); });
  int32_t level = GetDefaultIsolation();
  if (isolation && *isolation) {
    level = FindValidIsolation(isolation);
    if (level == -1) ThrowInvalidIsolation(isolation, GetLabel());
  }
  return HandOut(transaction, run_trans_init, level);
}

GDBConn* GDBContext::HandOut(GDBTransaction* transaction, bool run_trans_init, int32_t level) {
  GDBConn* conn = TakeIdle(level);
  if (!conn) {
    Trace("Creating a new ODBC-connection..");
    conn = AwaitSlotOrIdle(level);
  }
  if (conn) {
    ReplaceIfDead(conn, level);
  } else {
    conn = Connect(level, true);
  }
  SetLevel(conn, level);
  conn->SetTransaction(transaction);
  // Read before the hooks: reading it ends with a ROLLBACK.
  if (conn->GetServerConnectionID() == 0) conn->GetConnectionID();
  try {
    if (run_trans_init) RunHookSQL(kTransInit, *conn);
    RunHookSQL(kConnInit, *conn);
  } catch (GFatalExc* raised) {
    Destroy(conn);
    AddContext(raised, GetLabel());
    throw;
  }
  AddRef();  // the connection's, released by ReleaseDBConn
  Trace(GStr::Format("Giving out connection %lX (connID=%ld)", Address(conn),
                     static_cast<long>(conn->GetServerConnectionID())));
  return conn;
}

// Under the mutex: the first idle connection (for snapshot, the first one
// already at that level; when there is none and the pool is full, the
// oldest idle one makes room). Makes the slots on first use.
GDBConn* GDBContext::TakeIdle(int32_t level) {
  GMutex::GLock lock(GetMutex(), kPoolMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  if (!slots_) slots_ = std::make_unique<GSemaphore>(GetConnectionsLimit(), GetConnectionsLimit());
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    if (level == kSnapshot && (*it)->GetIsolationSet() != kSnapshot) continue;
    GDBConn* taken = *it;
    idle_.erase(it);
    return taken;
  }
  if (level == kSnapshot && !idle_.empty() && connection_count_ == GetConnectionsLimit()) {
    Trace("No idle snapshot-enabled connections and connection limit reached - sacrificing a connection to make "
          "room..");
    GDBConn* sacrificed = idle_.front();
    idle_.pop_front();
    delete sacrificed;
    --connection_count_;
    slots_->Release();
  }
  return nullptr;
}

// Waits up to the slot wait for a free slot (null: taken) or for a
// connection another thread gives back meanwhile (an idle one keeps its
// slot); then D016.
GDBConn* GDBContext::AwaitSlotOrIdle(int32_t level) {
  const uint64_t deadline = platform::CurrentClock().MonotonicMs() + slot_wait_ms_;
  for (;;) {
    const uint64_t now = platform::CurrentClock().MonotonicMs();
    const uint32_t slice = now >= deadline ? 0 : static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kSlotSliceMs));
    if (GMutex::Acquire(slots_->Handle(), slice)) return nullptr;
    if (GDBConn* released = TakeIdle(level)) return released;
    if (slice == 0) break;
  }
  refptr<GErrMsg> error = new GErrMsg('D', 16);
  error->SetAttr("context", GetLabel());
  throw new GFatalExc(error);
}

// A new connected connection, on a slot the caller holds; counted. A
// failure gives the slot back, adds the context and raises.
GDBConn* GDBContext::Connect(int32_t level, bool slot_taken) {
  std::unique_ptr<GDBConn> made;
  try {
    made = std::make_unique<GDBConn>(this);
    made->Init();
    if (level == kSnapshot) made->SetIsolation(kSnapshot);
  } catch (GFatalExc* raised) {
    made.reset();
    if (slot_taken) slots_->Release();
    AddContext(raised, GetLabel());
    throw;
  }
  GMutex::GLock lock(GetMutex(), kPoolMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  ++connection_count_;
  if (connection_count_ > peak_count_.load()) peak_count_.store(connection_count_);
  return made.release();
}

// Destroys a counted connection and gives its slot back.
void GDBContext::Destroy(GDBConn* conn) {
  delete conn;
  GMutex::GLock lock(GetMutex(), kPoolMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  --connection_count_;
  slots_->Release();
}

void GDBContext::SetLevel(GDBConn*& conn, int32_t level) {
  if (level == 0 || level == conn->GetIsolationSet()) return;
  try {
    conn->SetIsolation(level);
  } catch (GFatalExc* raised) {
    Destroy(conn);
    conn = nullptr;
    AddContext(raised, GetLabel());
    throw;
  }
}

// An idle connection that broke, or whose server connection the driver
// knows to be lost, is replaced on its slot by a new one.
void GDBContext::ReplaceIfDead(GDBConn*& conn, int32_t level) {
  if (!conn->IsBroken() && !conn->IsDead() && AnswersProbe(*conn)) return;
  Trace(GStr::Format("The connection %lX is broken, trying to create a new one", Address(conn)));
  delete conn;
  conn = nullptr;
  {
    GMutex::GLock lock(GetMutex(), kPoolMutexWaitMs);
    if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
    --connection_count_;
  }
  GDBConn* fresh = Connect(level, true);
  if (fresh->IsBroken()) {
    Destroy(fresh);
    refptr<GErrMsg> error = new GErrMsg('D', 20);
    if (!GetSource().IsEmpty()) error->SetAttr("source", MaskPasswordItems(GetSource()));
    error->SetAttr("message", "The connection seems to be broken");
    throw new GFatalExc(error);
  }
  conn = fresh;
}

void GDBContext::ReleaseDBConn(GDBConn* conn, int pooling, bool run_trans_exit) {
  TraceScope scope("GDBContext::ReleaseDBConn", [&] {
    return GStr::Format("context='%.128s', dbc = %lX", GetLabel().c_str(), Address(conn));
  });
  bool discard = conn->IsBroken();
  if (discard) {
    Trace("The connection is broken");
  } else {
    try {
      RunHookSQL(kConnExit, *conn);
      if (run_trans_exit) RunHookSQL(kTransExit, *conn);
      // The hooks' work must not be undone by the next user's rollback.
      conn->Transact(GDBConn::kCommit);
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      GLog::AppendError(GStr::Format("DBContext '%.128s': a hook failed, the connection is dropped: ",
                                     GetLabel().c_str()) + owned->GetText());
      discard = true;
    }
  }
  if (!discard && pooling == kPoolByDefault && !GetDialect().pooled_by_default) {
    Trace("Disable pooling for Excel connection");
    discard = true;
  }
  if (discard || pooling == kPoolNever) {
    Destroy(conn);
  } else {
    conn->SetTransaction(nullptr);
    GMutex::GLock lock(GetMutex(), kPoolMutexWaitMs);
    if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
    idle_.push_back(conn);
  }
  Release();  // the connection's reference
}

void GDBContext::GC() {
  GMutex::GLock lock(GetMutex(), kGCMutexWaitMs);
  if (!lock || idle_.empty() || !slots_) return;
  TraceScope scope("GDBContext::GC");
  const int64_t now = platform::CurrentClock().NowSeconds();
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (now - (*it)->GetLastUse() <= kIdleLimitSeconds) {
      ++it;
      continue;
    }
    Trace("Removing stale ODBC-connection..");
    delete *it;
    it = idle_.erase(it);
    --connection_count_;
    slots_->Release();
  }
}

int32_t GDBContext::GetActiveConnections() {
  GMutex::GLock lock(GetMutex(), kPoolMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  return connection_count_ - static_cast<int32_t>(idle_.size());
}

int32_t GDBContext::GetIdleConnections() {
  GMutex::GLock lock(GetMutex(), kPoolMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  return static_cast<int32_t>(idle_.size());
}
