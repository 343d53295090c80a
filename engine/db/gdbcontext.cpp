/*
 * Sets up a database context from a connection string or from a registry subkey, and later records
 * what the connected server can do. The constructor leaves the context on the generic dialect;
 * ReadDBMSInfo replaces that once a connection can report its system. ReadIsolationOptions stores
 * the bit mask that the isolation checks test against, so it has to run before their answers
 * reflect the server. Strict reading turns unknown values and a missing source into fatal errors.
 */
#include "engine/db/gdbcontext.h"

#include <cstdlib>
#include <memory>

#include "engine/db/gdbconn.h"
#include "engine/db/isolation_levels.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/registry/secret_scramble.h"

namespace {

// A context subkey's values, by lower-case name.
enum class Setting {
  kSource, kSchema, kAuthentication, kCollation, kQueryTimeout, kConnectionsLimit, kIsolation,
  kTransInit, kTransExit, kConnInit, kConnExit, kUnknown
};

struct SettingName {
  const char* name;
  Setting setting;
};

// The names must be lower case, because FindSetting compares exactly and ReadRegistry passes it a
// lowered copy.
constexpr SettingName kSettings[] = {
    {"database source", Setting::kSource},
    {"database schema", Setting::kSchema},
    {"database authentication", Setting::kAuthentication},
    {"db_update collation", Setting::kCollation},
    {"query timeout", Setting::kQueryTimeout},
    {"connections limit", Setting::kConnectionsLimit},
    {"transaction isolation", Setting::kIsolation},
    {"trans_init", Setting::kTransInit},
    {"trans_exit", Setting::kTransExit},
    {"conn_init", Setting::kConnInit},
    {"conn_exit", Setting::kConnExit},
};

Setting FindSetting(const GStr& lower_name) {
  for (const SettingName& entry : kSettings) {
    if (lower_name == entry.name) return entry.setting;
  }
  return Setting::kUnknown;
}

// A DWORD setting: the value when it is above 0, else `fallback`.
int32_t PositiveOr(GRegKey& key, const char* name, int32_t fallback) {
  // The cast makes a DWORD above 0x7FFFFFFF negative, so such a value gets the fallback just as a
  // missing or zero one does.
  const int32_t value = static_cast<int32_t>(key.GetDWORD(name, 0));
  return value > 0 ? value : fallback;
}

[[noreturn]] void ThrowConfigError(int number, const GStr& name, const char* type = nullptr) {
  refptr<GErrMsg> error = new GErrMsg('C', number);
  error->SetAttr("name", name);
  if (type) error->SetAttr("type", type);
  throw new GFatalExc(error);
}

}  // namespace

// An explicit connection string wins over the registry: its secrets are registered and no subkey
// is read, so settings such as the query timeout keep their initial values. An empty name returns
// before valid_ is set, even when a connection string is given.
GDBContext::GDBContext(GDBEnv& env, const GStr& contexts_key, const char* name, const char* connection_string,
                       bool strict)
    : env_(env), name_(name), connection_string_(connection_string), dialect_(&FindSqlDialect(GStr())) {
  name_.MakeLower();
  TraceScope scope("GDBContext::GDBContext", [&] { return GStr::Format("context='%.128s'", name_.c_str()); });
  if (name_.IsEmpty()) return;
  if (!connection_string_.IsEmpty()) {
    secrets_.AddConnectionString(connection_string_);
    valid_ = true;
    return;
  }
  ReadRegistry(contexts_key, strict);
}

// Walks the subkey's values once, in the order the registry lists them, and sets valid_ only after
// everything has been accepted. A strict error therefore leaves by exception before that point.
void GDBContext::ReadRegistry(const GStr& contexts_key, bool strict) {
  GRegKey key(HKEY_LOCAL_MACHINE, contexts_key + "\\" + name_);
  // A subkey that does not open is no error here, even under strict; the context is just not
  // marked valid.
  if (!key.IsOpen()) return;
  for (int index = 0;; ++index) {
    const char* enumerated = key.EnumValue(index);
    if (enumerated == nullptr) break;
    const GStr value_name(enumerated);  // the key's buffer is reused by the reads below
    GStr lower = value_name;
    lower.MakeLower();
    // Values whose names start with one of these characters are passed over before the lookup, so
    // strict does not reject them.
    if (lower.IsEmpty() || lower[0] == '_' || lower[0] == '#' || lower[0] == ';') continue;
    switch (FindSetting(lower)) {
      case Setting::kSource: source_ = key.GetString(value_name, ""); break;
      case Setting::kSchema: schema_ = key.GetString(value_name, ""); break;
      case Setting::kAuthentication: {
        const GStr authentication = UnscrambleSecret(key.GetString(value_name, ""), nullptr);
        // Only the first colon separates, so a password may contain colons: "app:x:1" gives user
        // "app" and password "x:1". Without a colon the whole text is the user and the password is
        // empty.
        const int colon = authentication.Find(':');
        user_ = colon < 0 ? authentication : authentication.Left(colon);
        password_ = colon < 0 ? GStr() : authentication.Mid(colon + 1);
        break;
      }
      case Setting::kCollation: collation_ = key.GetString(value_name, ""); break;
      case Setting::kQueryTimeout: query_timeout_ = PositiveOr(key, value_name, 60); break;
      case Setting::kConnectionsLimit: connections_limit_ = PositiveOr(key, value_name, 15); break;
      case Setting::kIsolation: default_isolation_ = PositiveOr(key, value_name, 0); break;
      case Setting::kTransInit: trans_init_ = key.GetString(value_name, ""); break;
      case Setting::kTransExit: trans_exit_ = key.GetString(value_name, ""); break;
      case Setting::kConnInit: conn_init_ = key.GetString(value_name, ""); break;
      case Setting::kConnExit: conn_exit_ = key.GetString(value_name, ""); break;
      case Setting::kUnknown:
        if (strict) ThrowConfigError(2, GStr::Format("HKEY_LOCAL_MACHINE\\%s\\%s", key.GetPath().c_str(),
                                                     value_name.c_str()));
        break;
    }
  }
  // This has to wait for the end of the loop, since the source may be listed after other values. A
  // source that is present but empty fails as well.
  if (strict && source_.IsEmpty()) {
    ThrowConfigError(16, GStr::Format("HKEY_LOCAL_MACHINE\\%s\\Database Source", key.GetPath().c_str()), "REG_SZ");
  }
  secrets_.Add(password_);
  valid_ = true;
}

// Returns 0 when no name is given, -1 when the name is unknown or the server does not offer the
// level, and otherwise the level's bit. Callers must tell 0 from -1.
int32_t GDBContext::FindValidIsolation(const char* name) const {
  TraceScope scope("GDBContext::FindValidIsolation",
                   [&] { return GStr::Format("isolation='%s'", name ? name : ""); });
  if (name == nullptr || *name == '\0') return 0;
  const int32_t level = IsolationLevelFromName(name);
  if (level < 0) return -1;
  if (!IsValidIsolation(level)) {
    GLog::AppendError(GStr::Format("0x%X is not a valid isolation level", static_cast<unsigned>(level)));
    return -1;
  }
  return level;
}

bool GDBContext::IsValidIsolation(int32_t level) const {
  TraceScope scope("GDBContext::IsValidIsolation",
                   [&] { return GStr::Format("value=%ld", static_cast<long>(level)); });
  // The switch admits single known bits before the mask is tested; a combination such as 3 would
  // otherwise pass on either of its bits. With options 15, level 8 is valid and level 32 is not.
  switch (level) {
    case kIsolationUncommitted:
    case kIsolationCommitted:
    case kIsolationRepeatable:
    case kIsolationSerializable:
    case kIsolationSnapshot:
      return (isolation_options_ & level) != 0;
    default:
      if (Tracer().Active()) Tracer().WriteLine("Not a valid alternative...");
      return false;
  }
}

void GDBContext::ReadDBMSInfo(GDBConn& conn) {
  try {
    dbms_name_ = conn.GetInfoString(SQL_DBMS_NAME);
    dbms_version_ = conn.GetInfoString(SQL_DBMS_VER);
  } catch (GSQLExc* raised) {
    // The exception is thrown as a pointer, so the handler takes ownership to free it. If only the
    // version failed, the name already read still selects the dialect below.
    std::unique_ptr<GSQLExc> owned(raised);
    GLog::AppendError(GStr::Format("Cannot get DBMS name or version for database context '%s'", name_.c_str()));
  }
  const SqlDialect& dialect = FindSqlDialect(dbms_name_);
  // atoi stops at the first dot, so "15.00.2000" gives 15.
  sql_server_version_ = dialect.sql_server ? std::atoi(dbms_version_.c_str()) : 0;
  // Stored last with release order, so that a thread loading the pointer with acquire also sees
  // the name and version written before it.
  dialect_.store(&dialect, std::memory_order_release);
}

void GDBContext::ReadIsolationOptions(GDBConn& conn) {
  // All bits set: if the query throws, this value stays and each known level passes the check.
  isolation_options_ = -1;
  try {
    isolation_options_ = conn.GetInfoInt(SQL_TXN_ISOLATION_OPTION);
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> owned(raised);
    GLog::AppendError(GStr::Format("DBContext '%.128s': No transaction isolation options available: ",
                                   name_.c_str()) + raised->GetText());
  }
  // A driver that reports no options is treated as offering the known levels; 255 covers bits 1,
  // 2, 4, 8 and 32.
  if (isolation_options_ == 0) isolation_options_ = 255;
}
