// What a database context learns through a pooled connection, and its
// block of the system-information page.
#include <memory>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/isolation_levels.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/text/password_items.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

// Gives a connection back to the pool when the scope ends.
class PooledConnection {
 public:
  // Takes a connection at the context's default isolation level, without a transaction or its init
  // hook.
  explicit PooledConnection(GDBContext& context)
      : context_(context), conn_(context.GetDBConn(nullptr, false, nullptr)) {}
  // The transaction's exit hook is left out to match; the dialect decides whether the connection
  // is kept idle or closed.
  ~PooledConnection() { context_.ReleaseDBConn(conn_, GDBContext::kPoolByDefault, false); }
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  GDBConn& operator*() const { return *conn_; }
  GDBConn* operator->() const { return conn_; }

 private:
  GDBContext& context_;
  GDBConn* conn_;
};

// An empty text is shown as "(null)"; escaping changes the copy, not the argument.
GStr Escaped(const GStr& text) {
  GStr escaped = text.IsEmpty() ? GStr("(null)") : text;
  HtmlEscape(escaped);
  return escaped;
}

}  // namespace

// Learns the isolation options, the DBMS name and, if none is set, the default level from one
// connection, then checks that level. A context without a name is left alone. The connection is
// taken with level 0, which leaves its isolation as the server set it.
void GDBContext::Init(GDBContext* donor) {
  if (GetName().IsEmpty()) return;
  TraceScope scope("GDBContext::Init", [&] { return GStr::Format("context='%.128s'", GetLabel().c_str()); });
  {
    // The default level is checked below, after the options are known.
    GDBConn* conn = HandOut(nullptr, false, 0);
    try {
      ReadIsolationOptions(*conn);
      if (GetDBMSName().IsEmpty()) ReadDBMSInfo(*conn);
      TraceLine("_isolation_levels = 0x%lX, _dbms_name = '%.128s'",
                static_cast<unsigned long>(static_cast<uint32_t>(GetIsolationOptions())), GetDBMSName().c_str());
      // 0 means no level was configured, so the connection's own becomes the default.
      if (fields_.default_isolation == 0) {
        fields_.default_isolation = conn->GetIsolation();
        SetSanityBackup();
      }
    } catch (GFatalExc*) {
      // The connection must go back on this path too, or it would hold its slot for good.
      ReleaseDBConn(conn, kPoolByDefault, false);
      throw;
    }
    ReleaseDBConn(conn, kPoolByDefault, false);
  }
  // Checked after the connection is back in the pool, so raising D033 here loses nothing. A level
  // still at 0 passes.
  if (GetDefaultIsolation() != 0 && !IsValidIsolation(GetDefaultIsolation())) {
    refptr<GErrMsg> error = new GErrMsg('D', 33);
    error->SetAttr("isolation", IsolationLevelName(GetDefaultIsolation()));
    error->SetAttr("context", GetLabel());
    throw new GFatalExc(error);
  }
  if (donor) {
    donor_ = donor;
    TraceLine("Context uses same source as context '%s' - reusing schema", donor->GetLabel().c_str());
  }
}

void GDBContext::ReadDBMSInfo() {
  PooledConnection conn(*this);
  ReadDBMSInfo(*conn);
}

GStr GDBContext::Display(int index) {
  // Done before locking: this takes a connection from the pool, and waiting for one with the mutex
  // held would keep other threads from giving theirs back.
  if (GetDBMSName().IsEmpty()) ReadDBMSInfo();
  GMutex::GLock lock(GetMutex(), 30000);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  const GStr label = Escaped(GetLabel());
  GStr html = GStr::Format("<a name=\"%s\"><h3>Context #%d: '%s'</h3></a>\n<pre>\n", label.c_str(), index,
                           label.c_str());
  // The members are references, but initializing the array with braces keeps temporaries such as
  // the masked source alive as long as the array.
  const struct {
    const char* title;
    const GStr& value;
  } lines[] = {{"DB Source:", MaskPasswordItems(GetSource())},
               {"DB Schema:", GetSchema()},
               {"DB Username:", GetUser()},
               {"DB_Update Collation:", GetCollation()},
               {"DBMS Name:", GetDBMSName()}};
  for (const auto& line : lines) html += GStr::Format("%-20s %s\n", line.title, Escaped(line.value).c_str());
  // The current count includes the idle ones: 5/2/8/20 means 5 open, of which 3 are in use, at
  // most 8 so far and 20 allowed. The members are read directly because the mutex is already held.
  html += GStr::Format("%-20s %d/%d/%d/%d (current/idle/peak/limit)\n", "DB Connections", connection_count_,
                       static_cast<int>(idle_.size()), peak_count_.load(), GetConnectionsLimit());
  html += GStr::Format("%-20s %s\n", "Default isolation:", IsolationLevelName(GetDefaultIsolation()).c_str());
  html += "</pre><p>\n";
  return html;
}
