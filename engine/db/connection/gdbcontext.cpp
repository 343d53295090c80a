/*
 * Keeps the settings of one database context and what its connections learn about the server. The
 * constructor fills the fields from a connection string or, without one, from the registry, and
 * registers the passwords as secrets to mask. A connection later calls ReadDBMSInfo, which
 * replaces the initial dialect with the one for the reported DBMS. Code that changes the fields
 * must call SetSanityBackup afterwards, because CheckSanity compares them with that backup. The
 * schema generation is counted in the donor when there is one, so contexts with the same donor see
 * the same number.
 */
#include "engine/db/connection/gdbcontext.h"

#include <cstdlib>
#include <memory>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/dialect/isolation_levels.h"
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

// Names must be lower case: ReadSettings lowers a value name before the exact comparison, so
// "Query Timeout" finds "query timeout". A new setting needs an enumerator, a row here and a case
// in ReadSettings.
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
  // A DWORD above 0x7FFFFFFF turns negative here, so 0xFFFFFFFF becomes -1 and yields the
  // fallback, just as 0 or a missing value does.
  const int32_t value = static_cast<int32_t>(key.GetDWORD(name, 0));
  return value > 0 ? value : fallback;
}

refptr<GErrMsg> ConfigError(int number, const GStr& name, const char* type = nullptr) {
  refptr<GErrMsg> error = new GErrMsg('C', number);
  error->SetAttr("name", name);
  if (type) error->SetAttr("type", type);
  return error;
}

}  // namespace

GDBContext::GDBContext(GDBEnv& env, const GStr& contexts_key, const char* name, const char* connection_string,
                       bool strict)
    : env_(env), dialect_(&FindSqlDialect(GStr())) {
  fields_.name = name;
  fields_.name.MakeLower();
  fields_.connection_string = connection_string;
  TraceScope scope("GDBContext::GDBContext", [&] { return GStr::Format("context='%.128s'", fields_.name.c_str()); });
  if (!fields_.name.IsEmpty()) {
    // A connection string takes precedence, and the registry is then not read at all. With an
    // empty name neither source is used and `valid` is not set here.
    if (fields_.connection_string.IsEmpty()) {
      ReadRegistry(contexts_key, strict);
    } else {
      secrets_.AddConnectionString(fields_.connection_string);
      fields_.valid = 1;
    }
  }
  SetSanityBackup();
}

GDBContext::~GDBContext() {
  TraceScope scope("GDBContext::~GDBContext", [&] { return GStr::Format("context='%.128s'", fields_.name.c_str()); });
  // The context owns its idle connections. They are deleted in the body, while the members are
  // still alive, because their destructors use the context's environment and secrets.
  for (GDBConn* conn : idle_) delete conn;
}

void GDBContext::ReadRegistry(const GStr& contexts_key, bool strict) {
  SettingsFaults faults(strict ? SettingsFaults::Mode::kRaise : SettingsFaults::Mode::kPass);
  // A key that cannot be opened adds no fault, even in strict mode; the context just does not
  // become valid.
  if (!ReadSettings(contexts_key, fields_, faults)) return;
  secrets_.Add(fields_.password);
  // The source may carry password items of its own, apart from the authentication value.
  secrets_.AddPasswordsOf(fields_.source);
  // Reached even after an unknown value or a missing source, unless adding that fault threw.
  fields_.valid = 1;
}

void GDBContext::CheckSettings(const GStr& contexts_key, const GStr& name, SettingsFaults& faults) {
  // Reads into a scratch copy through the same code as a real load, so a check reports the same
  // faults without changing a context.
  Fields read;
  read.name = name;
  read.name.MakeLower();
  ReadSettings(contexts_key, read, faults);
}

bool GDBContext::ReadSettings(const GStr& contexts_key, Fields& fields, SettingsFaults& faults) {
  GRegKey key(HKEY_LOCAL_MACHINE, contexts_key + "\\" + fields.name);
  if (!key.IsOpen()) return false;
  for (int index = 0;; ++index) {
    const char* enumerated = key.EnumValue(index);
    if (enumerated == nullptr) break;
    const GStr value_name(enumerated);  // the key's buffer is reused by the reads below
    GStr lower = value_name;
    lower.MakeLower();
    // Skipping these names keeps them from being reported as unknown, so a value can be disabled
    // by putting one of the characters before its name.
    if (lower.IsEmpty() || lower[0] == '_' || lower[0] == '#' || lower[0] == ';') continue;
    switch (FindSetting(lower)) {
      case Setting::kSource: fields.source = key.GetString(value_name, ""); break;
      case Setting::kSchema: fields.schema = key.GetString(value_name, ""); break;
      case Setting::kAuthentication: {
        const GStr authentication = UnscrambleSecret(key.GetString(value_name, ""), nullptr);
        // Only the first colon separates: "app:a:b" gives user "app" and password "a:b". Without a
        // colon the whole text is the user and the password is empty.
        const int colon = authentication.Find(':');
        fields.user = colon < 0 ? authentication : authentication.Left(colon);
        fields.password = colon < 0 ? GStr() : authentication.Mid(colon + 1);
        break;
      }
      case Setting::kCollation: fields.collation = key.GetString(value_name, ""); break;
      case Setting::kQueryTimeout: fields.query_timeout = PositiveOr(key, value_name, 60); break;
      case Setting::kConnectionsLimit: fields.connections_limit = PositiveOr(key, value_name, 15); break;
      // Here the fallback 0 means that no default level is configured.
      case Setting::kIsolation: fields.default_isolation = PositiveOr(key, value_name, 0); break;
      case Setting::kTransInit: fields.trans_init = key.GetString(value_name, ""); break;
      case Setting::kTransExit: fields.trans_exit = key.GetString(value_name, ""); break;
      case Setting::kConnInit: fields.conn_init = key.GetString(value_name, ""); break;
      case Setting::kConnExit: fields.conn_exit = key.GetString(value_name, ""); break;
      case Setting::kUnknown:
        faults.Add(ConfigError(2, GStr::Format("HKEY_LOCAL_MACHINE\\%s\\%s", key.GetPath().c_str(),
                                               value_name.c_str())));
        break;
    }
  }
  // Checked after the loop, as only then is it known that no value supplied a source. An empty
  // value counts as missing.
  if (fields.source.IsEmpty()) {
    faults.Add(ConfigError(16, GStr::Format("HKEY_LOCAL_MACHINE\\%s\\Database Source", key.GetPath().c_str()),
                           "REG_SZ"));
  }
  return true;
}

int32_t GDBContext::FindValidIsolation(const char* name) const {
  TraceScope scope("GDBContext::FindValidIsolation",
                   [&] { return GStr::Format("isolation='%s'", name ? name : ""); });
  // No name is not an error: SetIsolation takes 0 as leaving the level alone.
  if (name == nullptr || *name == '\0') return 0;
  const int32_t level = IsolationLevelFromName(name);
  if (level < 0) return -1;
  // A known name can still be refused when the server does not offer its level. That case is
  // logged, while an unknown name returns -1 without a log entry from here.
  if (!IsValidIsolation(level)) {
    GLog::AppendError(GStr::Format("0x%X is not a valid isolation level", static_cast<unsigned>(level)));
    return -1;
  }
  return level;
}

bool GDBContext::IsValidIsolation(int32_t level) const {
  TraceScope scope("GDBContext::IsValidIsolation",
                   [&] { return GStr::Format("value=%ld", static_cast<long>(level)); });
  switch (level) {
    case kIsolationUncommitted:
    case kIsolationCommitted:
    case kIsolationRepeatable:
    case kIsolationSerializable:
    case kIsolationSnapshot:
      // The options are a bit mask. For snapshot, which is 32, options of 15 give 15 & 32 = 0 and
      // refuse it, while 255 accepts it. The case labels keep out combined bits, which could match
      // the mask without being a level.
      return (fields_.isolation_options & level) != 0;
    default:
      if (Tracer().Active()) Tracer().WriteLine("Not a valid alternative...");
      return false;
  }
}

void GDBContext::ReadDBMSInfo(GDBConn& conn) {
  try {
    fields_.dbms_name = conn.GetInfoString(SQL_DBMS_NAME);
    fields_.dbms_version = conn.GetInfoString(SQL_DBMS_VER);
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> owned(raised);
    GLog::AppendError(GStr::Format("Cannot get DBMS name or version for database context '%s'", fields_.name.c_str()));
  }
  const SqlDialect& dialect = FindSqlDialect(fields_.dbms_name);
  // atoi stops at the first dot, so "15.00.2000" gives 15.
  fields_.sql_server_version = dialect.sql_server ? std::atoi(fields_.dbms_version.c_str()) : 0;
  // Stored after the name and version, with release order, so a thread that loads the pointer with
  // acquire also sees those writes.
  dialect_.store(&dialect, std::memory_order_release);
  SetSanityBackup();
}

void GDBContext::SetQueryTimeoutUnsupported() {
  // The registry cannot produce -1, since PositiveOr replaces values below 1, so it is distinct
  // from a configured timeout.
  fields_.query_timeout = -1;
  SetSanityBackup();
}

void GDBContext::ReadIsolationOptions(GDBConn& conn) {
  // -1 has all bits set, so when the read fails IsValidIsolation accepts each level it knows and
  // the server has the final word.
  fields_.isolation_options = -1;
  try {
    fields_.isolation_options = conn.GetInfoInt(SQL_TXN_ISOLATION_OPTION);
  } catch (GSQLExc* raised) {
    std::unique_ptr<GSQLExc> owned(raised);
    GLog::AppendError(GStr::Format("DBContext '%.128s': No transaction isolation options available: ",
                                   fields_.name.c_str()) + raised->GetText());
  }
  // A reported 0 would refuse each level; 255 includes snapshot's 32 as well.
  if (fields_.isolation_options == 0) fields_.isolation_options = 255;
  SetSanityBackup();
}

uint16_t GDBContext::TextChecksum() const {
  uint16_t checksum = 0;
  // A text field added to the context is covered by the self check only once it is listed here.
  for (const GStr* text : {&fields_.name, &fields_.source, &fields_.schema, &fields_.user, &fields_.password,
                           &fields_.collation, &fields_.trans_init, &fields_.trans_exit, &fields_.conn_init,
                           &fields_.conn_exit, &fields_.dbms_name, &fields_.dbms_version}) {
    checksum ^= MemorySelfCheck::TextChecksum(*text);
  }
  return checksum;
}

void GDBContext::NoteSchemaChange() {
  if (donor_) {
    donor_->NoteSchemaChange();
    return;
  }
  // Release here pairs with acquire in GetSchemaGeneration: a thread that sees the new number also
  // sees what was written before the change was noted.
  schema_generation_.fetch_add(1, std::memory_order_release);
}

uint64_t GDBContext::GetSchemaGeneration() const {
  return donor_ ? donor_->GetSchemaGeneration() : schema_generation_.load(std::memory_order_acquire);
}

void GDBContext::SetSanityBackup() { self_check_.TakeBackup(TextChecksum()); }

void GDBContext::CheckSanity() const {
  // The checksum is computed afresh from the current texts, so a legitimate change without a new
  // backup would be reported as corruption too.
  if (const int fail = self_check_.Verify(TextChecksum())) {
    self_check_.ThrowCorruption(fail, "GDBContext::CheckSanity has FAILED!!!", "db context object");
  }
}
