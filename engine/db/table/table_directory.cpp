/*
 * Keeps one GDBTable per table name for a database context and sees to it that its metadata gets
 * loaded. DBTable enters the name and, when asked to wait, either loads the table in the calling
 * thread or waits while LoadPending, the background pass, loads the most requested ones;
 * TableLoaded then wakes the waiters. entries_ holds the tables in order of entry and index_ maps
 * lower-case names to positions in it, both under the context's mutex, while load_lock_ guards the
 * count of ended loads. A table's own mutex is taken only after the context's has been released.
 */
#include "engine/db/table/table_directory.h"

#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

constexpr uint32_t kContextWaitMs = 30000;
// The query timeout a lookup waits when the context has none.
constexpr int32_t kDefaultWaitSeconds = 60;
// Catalog names: 128 characters and the NUL.
constexpr size_t kNameBufferSize = 129;

// "Orders" and "ORDERS" share the key "orders"; a null name gives the empty key.
std::string KeyOf(const char* name) {
  GStr key(name ? name : "");
  key.MakeLower();
  return key.str();
}

GStr Escaped(const GStr& text) {
  GStr escaped = text;
  HtmlEscape(escaped);
  return escaped;
}

void LogFailure(GFatalExc* raised, const GDBContext& context, const char* what, const GStr& name) {
  // Takes over the raised error, which is deleted once its text is logged.
  std::unique_ptr<GFatalExc> owned(raised);
  GLog::AppendError(GStr::Format("DBContext '%.128s': %s '%s' failed: ", context.GetLabel().c_str(), what,
                                 name.c_str()) +
                    owned->GetText());
}

// A text column of the table listing.
struct NameCell {
  char text[kNameBufferSize] = {};
  SQLLEN indicator = SQL_NULL_DATA;

  void Bind(GDBStmt& stmt, int column) { stmt.BindCol(column, SQL_C_CHAR, text, sizeof text, &indicator); }
  GStr Get() const { return indicator == SQL_NULL_DATA ? GStr() : GStr(text); }
};

// A pooled connection, rolled back and given back however the listing ends.
class ListingConnection {
 public:
  explicit ListingConnection(GDBContext& context)
      : context_(context), conn_(context.GetDBConn(nullptr, false, nullptr)) {}
  // An error must not leave a destructor, where it could end the program during unwinding. It is
  // dropped, and the connection still goes back to the pool.
  ~ListingConnection() {
    try {
      conn_->Transact(GDBConn::kRollback);
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
    }
    context_.ReleaseDBConn(conn_, GDBContext::kPoolByDefault, false);
  }
  ListingConnection(const ListingConnection&) = delete;
  ListingConnection& operator=(const ListingConnection&) = delete;
  GDBConn& Get() const { return *conn_; }

 private:
  GDBContext& context_;
  GDBConn* conn_;
};

}  // namespace

// Finds or adds under one lock, so two threads asking for a new name get the same object.
refptr<GDBTable> TableDirectory::Enter(const char* name, bool reinit) {
  const std::string key = KeyOf(name);
  refptr<GDBTable> table;
  {
    GMutex::GLock lock(context_.GetMutex(), kContextWaitMs);
    if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
    auto found = index_.find(key);
    if (found != index_.end()) {
      table = entries_[found->second].table;
    } else {
      TraceLine("adding table '%s' to hash ", name ? name : "");
      table = new GDBTable(GStr(name ? name : ""), &context_);
      // A plain pointer, because a counted one kept inside the table's own request would hold the
      // table alive for good.
      GDBTable* const made = table.get();  // owns the request
      table->SetLoadRequest([this, made] { RequestLoad(*made); });
      // The size before push_back is the new entry's position, so the order of these two lines
      // matters. Positions stay valid because entries are never removed singly; Flush clears both
      // containers.
      index_.emplace(key, entries_.size());
      entries_.push_back({GStr(key), table});
    }
  }
  // Done outside the context's mutex for the reason given in MostWanted. A table that is not
  // loaded has no old metadata to drop.
  if (reinit && table->IsInitialized(false)) {
    context_.NoteSchemaChange();
    table->Reinit();
  }
  return table;
}

refptr<GDBTable> TableDirectory::DBTable(const char* name, bool wait, bool reinit) {
  TraceScope scope("GDBContext::DBTable", [&] {
    return GStr::Format("context='%.128s', tablename='%s'", context_.GetLabel().c_str(), name ? name : "");
  });
  refptr<GDBTable> table = Enter(name, reinit);
  // May return another object than the one passed in, when a flush has replaced the table
  // meanwhile.
  if (wait) table = AwaitLoaded(name, table);
  table->CheckSanity();
  // No columns after waiting means either a table the database lacks, which gives null, or one
  // that is still not loaded, whose kept load error is raised. Without wait the table is returned
  // as it is, perhaps not loaded.
  if (wait && !table->HasColumns()) {
    if (!table->IsInitialized(false)) {
      if (std::unique_ptr<GFatalExc> failure = table->CopyLoadError()) throw failure.release();
    }
    return nullptr;
  }
  return table;
}

// Waits in steps, and each turn of the loop counts one more request, which raises the table's rank
// in MostWanted. When it gives up, it returns the table unloaded and leaves the outcome to
// DBTable.
refptr<GDBTable> TableDirectory::AwaitLoaded(const char* name, refptr<GDBTable> table) {
  if (table->IsInitialized(false)) return table;
  if (!host_.KeepBackgroundThread()) return LoadHere(table);
  const int timeout_steps = StepsBeforeTimeout();
  for (int steps = 0; !table->IsInitialized(true); ++steps) {
    if (steps >= timeout_steps || !host_.IsRequestActive()) {
      TraceLine("Giving up waiting for table '%s'", name ? name : "");
      break;
    }
    TraceLine("Waiting for table to be initialized..");
    uint64_t seen;
    {
      // The count is noted before the wait. If it reads 7 and a load ends before wait_for starts,
      // it is 8 by then and the wait returns at once, so no wake-up is lost.
      std::lock_guard<std::mutex> hold(load_lock_);
      seen = loads_ended_;
    }
    host_.WaitIdle(kWaitStepMs, [&] {
      std::unique_lock<std::mutex> hold(load_lock_);
      // Any load that ends wakes the waiter, not just the wanted one; the loop then asks the table
      // again.
      load_ended_.wait_for(hold, std::chrono::milliseconds(kWaitStepMs), [&] { return loads_ended_ != seen; });
    });
    // Steps start at 0, so adding one puts the first check after kStepsPerCheck full steps. If the
    // background thread is gone by then, this thread loads the table itself.
    if ((steps + 1) % kStepsPerCheck == 0) {
      table = Enter(name, false);  // a flush may have replaced it
      if (!host_.KeepBackgroundThread()) return LoadHere(table);
    }
  }
  return table;
}

// Serves Reinit and IsInitialized, whose callers want no load error: it is logged here, while
// LoadHere lets it pass to the caller.
void TableDirectory::RequestLoad(GDBTable& table) {
  if (host_.KeepBackgroundThread()) {
    host_.RequestTableRefresh();
    return;
  }
  try {
    table.Init();
  } catch (GFatalExc* raised) {
    LogFailure(raised, context_, "loading table", table.GetName());
  }
  // Reached after a failure too, so that waiters look again.
  TableLoaded();
}

refptr<GDBTable> TableDirectory::LoadHere(refptr<GDBTable> table) {
  table->Init();
  TableLoaded();
  return table;
}

int TableDirectory::StepsBeforeTimeout() const {
  const int32_t seconds = context_.GetQueryTimeout() > 0 ? context_.GetQueryTimeout() : kDefaultWaitSeconds;
  // Whole steps only, rounded down: with steps of 100 ms, the default of 60 seconds would give
  // 600.
  return static_cast<int>(seconds * 1000 / static_cast<int32_t>(kWaitStepMs));
}

void TableDirectory::TableLoaded() {
  {
    std::lock_guard<std::mutex> hold(load_lock_);
    // Counted under the lock that the waiters hold while testing, so a change cannot slip in
    // between their test and their sleep.
    ++loads_ended_;
  }
  load_ended_.notify_all();
}

std::vector<GStr> TableDirectory::ReadTableNames() {
  std::vector<GStr> names;
  // Declared before the statement and so destroyed after it: the statement is finished before the
  // connection is rolled back and given back.
  ListingConnection conn(context_);
  GDBStmt stmt(conn.Get());
  stmt.Tables("'TABLE','VIEW'");
  NameCell schema, table;
  schema.Bind(stmt, 2);
  table.Bind(stmt, 3);
  const SqlDialect& dialect = context_.GetDialect();
  while (stmt.Fetch()) {
    if (IsSystemTable(dialect, schema.Get(), table.Get())) continue;
    TraceLine("Found table: %s.%s", schema.Get().c_str(), table.Get().c_str());
    names.push_back(table.Get());
  }
  return names;
}

void TableDirectory::ListTables() {
  host_.KeepBackgroundThread();  // made now, to load what is listed
  // A directory that already has entries is not listed again, which is why Flush empties it first.
  if (GetCount() != 0) return;
  std::vector<GStr> names;
  try {
    names = ReadTableNames();
  } catch (GFatalExc* raised) {
    // The names stay empty after a failure, but DBTable can still enter single tables on request.
    LogFailure(raised, context_, "listing the tables of", context_.GetLabel());
  }
  for (const GStr& name : names) {
    // Each name has its own try, so one that fails does not keep the rest out.
    try {
      Enter(name.c_str(), false);
      host_.KeepCachedName(name);
    } catch (GFatalExc* raised) {
      LogFailure(raised, context_, "entering table", name);
    }
  }
  host_.RequestTableRefresh();
}

// Returns null when every table is loaded or skipped, which ends the loop in LoadPending.
refptr<GDBTable> TableDirectory::MostWanted(const std::vector<GDBTable*>& skipped) {
  // Each table's state is asked outside the context's mutex: a loading
  // table holds its own mutex while it takes a pooled connection, which
  // takes the context's.
  refptr<GDBTable> best;
  for (const refptr<GDBTable>& table : Tables()) {
    if (std::find(skipped.begin(), skipped.end(), table.get()) != skipped.end()) continue;
    if (table->IsInitialized(false)) continue;
    // Only a higher count replaces the choice, so on a tie the table entered first wins: of 0, 3
    // and 3 the second is taken.
    if (!best || table->GetPendingRequests() > best->GetPendingRequests()) best = table;
  }
  return best;
}

// The copy holds counted references, so callers can go through it without the lock and the tables
// survive a Flush meanwhile.
std::vector<refptr<GDBTable>> TableDirectory::Tables() {
  GMutex::GLock lock(context_.GetMutex(), kContextWaitMs);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  std::vector<refptr<GDBTable>> tables;
  tables.reserve(entries_.size());
  for (const Entry& entry : entries_) tables.push_back(entry.table);
  return tables;
}

void TableDirectory::LoadPending() {
  // A table whose load failed waits for the next pass.
  std::vector<GDBTable*> failed;
  while (refptr<GDBTable> table = MostWanted(failed)) {
    TraceLine("Highest request count = %d", table->GetPendingRequests());
    try {
      table->Init();
    } catch (GFatalExc* raised) {
      // Without this MostWanted could pick the same table again at once, since a failed one is
      // still not loaded. The list lasts for one pass only.
      failed.push_back(table.get());
      LogFailure(raised, context_, "loading table", table->GetName());
    }
    TableLoaded();
    // Checked after each table, so at least one is tried per pass. A pass that has run too long
    // asks for another and ends.
    if (host_.GetBackgroundRunTime() > kLoadRunMs) {
      host_.RequestTableRefresh();
      return;
    }
  }
}

void TableDirectory::Flush() {
  TraceScope scope("GDBContext::Flush",
                   [&] { return GStr::Format("context='%.128s'", context_.GetLabel().c_str()); });
  {
    GMutex::GLock lock(context_.GetMutex(), kContextWaitMs);
    if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
    // Both go together, because index_ holds positions in entries_. Tables still referenced
    // elsewhere live on outside the directory.
    entries_.clear();
    index_.clear();
  }
  context_.NoteSchemaChange();
  // Runs with the mutex released, as it takes it again in GetCount and Enter.
  ListTables();
}

int TableDirectory::GetCount() {
  GMutex::GLock lock(context_.GetMutex(), kContextWaitMs);
  if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
  return static_cast<int>(entries_.size());
}

GStr TableDirectory::Display(bool details, const GStr& page_path, const GStr& display_name) {
  GStr html;
  {
    GMutex::GLock lock(context_.GetMutex(), kContextWaitMs);
    if (!lock) RaiseMutexTimeout("dbcontext", __LINE__);
    html = GStr::Format("Hash has %d entries in %d buckets.<br>\n", static_cast<int>(entries_.size()),
                        static_cast<int>(index_.bucket_count()));
  }
  if (!details) {
    GStr encoded = display_name;
    UrlEncode(encoded);
    // The name is encoded for the URL first and then escaped for the HTML attribute it stands in.
    return html + GStr::Format("<a href=\"%s?details=%s#%s\">Show details</a><p>\n", Escaped(page_path).c_str(),
                               Escaped(encoded).c_str(), Escaped(encoded).c_str());
  }
  html += "<br><table cellspacing=\"0\" cellpadding=\"2\">\n";
  for (const refptr<GDBTable>& table : Tables()) {
    // Tables not yet loaded are left out here, although the number of entries above includes them.
    if (!table->IsInitialized(false)) continue;
    table->CheckSanity();
    html += table->Display();
  }
  return html + "</table>\n<br>\n";
}
