/*
 * Merges registry values and database rows into one map of parameters and answers lookups from it.
 * GetValue finds the catalogue dirty or expired and calls Flush, which runs the base class's Flush
 * and then ReadValues; that empties the map and fills it from the registry first and the tables
 * second. The map is read and written under the object lock, which the same thread takes again at
 * each step down, so it has to be recursive. Stamp stays outside that lock and relies on an atomic
 * counter that ReadValues raises at both ends of a load.
 */
#include "engine/objects/catalogues/param_catalogue.h"

#include <memory>
#include <mutex>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/objects/catalogues/environment_expansion.h"

namespace {

// The first half gives the defaults, with NULL as identity, and the second half the values chosen
// by identities. Both halves keep the column order identity, name, value, on which the column
// numbers in ReadTable depend.
constexpr char kPerIdentitySelect[] =
    "SELECT NULL AS identity_ID, param_name.param_name, param_value.param_value\n"
    "FROM param_name\n"
    "JOIN param_value ON param_name.def_param_value_id = param_value.param_value_id\n"
    "UNION ALL\n"
    "SELECT param_selection.identity_id, param_name.param_name, param_value.param_value\n"
    "FROM param_selection\n"
    "JOIN param_value ON param_selection.param_value_id = param_value.param_value_id\n"
    "JOIN param_name ON param_value.param_name = param_name.param_name";
constexpr char kSelect[] = "SELECT \"name\", \"value\" FROM \"param\"";
constexpr int kTextBuffer = 512;
constexpr int kLongestExpansion = 4095;

// The rest of a text column read in pieces.
GStr ReadWhole(GDBStmt& stmt, int column) {
  // A count of zero or less ends the loop, so a column that starts with one gives an empty text.
  GStr text;
  char piece[kTextBuffer];
  for (SQLLEN got = stmt.GetData(column, SQL_C_CHAR, piece, sizeof piece); got > 0;
       got = stmt.GetData(column, SQL_C_CHAR, piece, sizeof piece)) {
    text += GStr(piece, static_cast<int>(got));
  }
  return text;
}

}  // namespace

ParamCatalogue::ParamCatalogue(const char* name, bool tables, bool per_identity, const GStr& registry_key,
                               IdentityOfCaller identity)
    : CachedObject(name, nullptr),
      tables_(tables),
      per_identity_(per_identity),
      registry_key_(registry_key),
      identity_(identity) {}

void ParamCatalogue::ReadValues() {
  GHttpRequest* request = CurrentHttpRequest();
  // Declared before the lock guard, so it is destroyed after the lock has been released and covers
  // the whole load.
  std::unique_ptr<GIgnoreClientDisconnect> stay_connected;
  if (request) stay_connected = std::make_unique<GIgnoreClientDisconnect>(*request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  // The destructor also runs when a read throws, so the marks become even again after a failed
  // load.
  struct Loading {
    explicit Loading(std::atomic<uint64_t>& marks) : marks_(marks) { marks_.fetch_add(1); }
    ~Loading() { marks_.fetch_add(1); }
    std::atomic<uint64_t>& marks_;
  } loading(load_marks_);
  values_.clear();
  // Enter overwrites, so the source read last wins: the registry has to come before the table.
  ReadRegistry();
  if (tables_) ReadTable();
}

// Packs the load count and the stale state into one number, without waiting for a running load.
// With 4 marks a fresh catalogue gives 8 and a dirty one 9; during the next load, at 5 marks, it
// gives 11.
uint64_t ParamCatalogue::Stamp() const {
  const uint64_t marks = load_marks_.load();
  const bool stale = (marks & 1) != 0 || IsDirty() || IsExpired();
  return marks * 2 + (stale ? 1 : 0);
}

void ParamCatalogue::ReadRegistry() {
  const GStr path = registry_key_ + "\\Param";
  GRegKey key(HKEY_LOCAL_MACHINE, path.c_str());
  if (!key.IsOpen()) return;
  const int count = key.CountValues();
  TraceLine("Parsing %d registry values from Param-subkey", count);
  for (int index = 0; index < count; ++index) {
    const char* listed = key.EnumValue(index);
    if (!listed) break;
    const GStr name(listed);
    // The map key is lower-cased, while the registry is asked with the name as it was listed.
    GStr key_name(name);
    key_name.MakeLower();
    switch (key.GetType(name.c_str())) {
      case REG_SZ:
        Enter(key_name, new ZenItem(key.GetString(name.c_str(), "")));
        break;
      case REG_EXPAND_SZ: {
        GStr expanded = ExpandEnvironmentReferences(key.GetExpandableString(name.c_str()));
        // The limit applies to the text after expansion, so a short value with long variables can
        // be cut too.
        if (expanded.GetLength() > kLongestExpansion) expanded = GStr(expanded.c_str(), kLongestExpansion);
        Enter(key_name, new ZenItem(expanded.c_str()));
        break;
      }
      case REG_DWORD:
        // A double holds every 32-bit value exactly, so no DWORD loses digits here.
        Enter(key_name, new ZenItem(static_cast<double>(key.GetDWORD(name.c_str(), 0)), 0));
        break;
      // A single value of another type ends the whole load: the exception leaves ReadValues before
      // the table is read.
      default: {
        refptr<GErrMsg> error = new GErrMsg('C', 4);
        error->SetAttr("name", GStr::Format("HKEY_LOCAL_MACHINE\\%s\\%s", path.c_str(), name.c_str()).c_str());
        throw new GFatalExc(error);
      }
    }
  }
}

void ParamCatalogue::ReadTable() {
  TraceLine("Reading param values from the database");
  GDBStmt stmt(false, GStr(), nullptr, 0);
  stmt.ExecDirect(GStr(per_identity_ ? kPerIdentitySelect : kSelect));
  const int name_column = per_identity_ ? 2 : 1;
  SQLINTEGER identity = 0;
  SQLLEN identity_indicator = SQL_NULL_DATA;
  char name[kTextBuffer];
  SQLLEN name_indicator = 0;
  if (per_identity_) stmt.BindCol(1, SQL_C_LONG, &identity, sizeof identity, &identity_indicator);
  // Only the columns before the value are bound. The value is fetched with GetData, which ODBC
  // drivers in general allow just for columns after the last bound one, so the value must stay
  // last in both queries.
  stmt.BindCol(name_column, SQL_C_CHAR, name, sizeof name, &name_indicator);
  int rows = 0;
  while (stmt.Fetch() == 1) {
    ++rows;
    GStr key = name_indicator == SQL_NULL_DATA ? GStr() : GStr(name);
    key.TrimRight();
    key.MakeLower();
    GStr value = ReadWhole(stmt, name_column + 1);
    value.TrimRight();
    // For identity 7 the name "Theme " becomes "theme" and then "7@theme"; a default row, whose
    // identity is NULL, stays "theme".
    if (per_identity_ && identity_indicator != SQL_NULL_DATA) key = GStr::Format("%d@%s", identity, key.c_str());
    Enter(key, new ZenItem(value.c_str()));
  }
  TraceLine("Read %d param values", rows);
}

// Looks the name up as given, without lower-casing it, so callers pass it in lower case to match
// the stored keys. The identity is asked for before the lock is taken, which keeps that callback
// out of the locked section.
refptr<ZenItem> ParamCatalogue::GetValue(const char* name) {
  if (!name) return nullptr;
  const GStr identity_key = per_identity_ ? GStr::Format("%d@%s", identity_(), name) : GStr();
  std::lock_guard<GCriticalSection> guard(GetLock());
  // Only the thread that holds the lock can see a count above zero, so this catches a lookup made
  // from within its own reload, not one from another thread.
  if (entered_ > 0) return nullptr;
  struct Entered {
    explicit Entered(int& count) : count_(count) { ++count_; }
    ~Entered() { --count_; }
    int& count_;
  } entered(entered_);
  if (IsDirty() || IsExpired()) Flush();
  // The identity's own choice goes first, then the default: identity 7 asking for "theme" tries
  // "7@theme" and then "theme".
  auto found = per_identity_ ? values_.find(identity_key.view()) : values_.end();
  if (found == values_.end()) found = values_.find(std::string_view(name));
  return found == values_.end() ? nullptr : found->second;
}

void ParamCatalogue::Flush() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  CachedObject::Flush();
  ReadValues();
}

GStr ParamCatalogue::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCParam data:\n";
  // A std::map has no buckets, so its size is printed for both numbers.
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(values_.size()),
                    static_cast<int>(values_.size()));
  for (const auto& [key, value] : values_) {
    const GStr text = value ? GStr(value->GetString()) : GStr("(undef)");
    page.AppendFormat("    %-20s = %s\n", EscapedHtml(key).c_str(), EscapedHtml(text).c_str());
  }
  page += "--END--\n";
  return page;
}
