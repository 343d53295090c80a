// GDBTable: construction, forgetting, lookups, the quoted name and the
// self-check. Loading, the key counter and the display are beside.
#include "engine/db/table/gdbtable.h"

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/statement/db_thread.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

constexpr uint32_t kMutexWaitMs = 30000;

}  // namespace

// Each inner quote is written twice, so a"b becomes "a""b" and cannot end the identifier early.
GStr QuoteIdentifier(const GStr& name) {
  GStr quoted("\"");
  for (char c : name.view()) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

GDBTable::GDBTable(const GStr& name, GDBContext* context) {
  TraceScope scope("GDBTable::GDBTable", [&] { return GStr::Format("tablename='%s'", name.c_str()); });
  // The label is asked only of a context that exists; for a null one the error carries an empty
  // text.
  if (context == nullptr || !context->IsValid()) {
    refptr<GErrMsg> error = new GErrMsg('D', 15);
    error->SetAttr("context", context ? context->GetLabel().c_str() : "");
    throw new GFatalExc(error);
  }
  fields_.name = name;
  fields_.context = context;
  columns_.reserve(8);
  // Taken once the fields are set, so that CheckSanity has a valid backup even before the first
  // load.
  SetSanityBackup();
}

GDBTable::~GDBTable() = default;

void GDBTable::Reinit() {
  TraceScope scope("GDBTable::Reinit", [&] { return GStr::Format("table='%s'", fields_.name.c_str()); });
  {
    GMutex::GLock lock(GetMutex(), kMutexWaitMs);
    if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
    // A table that was never loaded has nothing to forget, and no load is requested for it.
    if (!fields_.loaded) return;
    fields_.loaded = 0;
    fields_.has_columns = 0;
    pending_requests_ = 0;
    // A negative value makes the next GetNextID query the table again.
    highest_id_ = -1;
    id_limit_ = 0;
    columns_.clear();
    fields_.column_count = 0;
    // Must follow the last write to the watched fields, or CheckSanity would take these changes
    // for corruption.
    SetSanityBackup();
  }
  // Called after the mutex is released, because the request may run Init, which locks it itself.
  if (load_request_) load_request_();
}

bool GDBTable::IsInitialized(bool request) {
  {
    GMutex::GLock lock(GetMutex(), kMutexWaitMs);
    if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
    if (fields_.loaded) return true;
    if (!request) return false;
    // TableDirectory::MostWanted ranks the unloaded tables by this count, and Init sets it back to
    // zero.
    ++pending_requests_;
  }
  // Nobody can load the table without a request function, but the pending request stays counted.
  if (!load_request_) return false;
  load_request_();
  // The request may have loaded it at once.
  GMutex::GLock lock(GetMutex(), kMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
  return fields_.loaded != 0;
}

// The pointer leads into columns_ and is good only until Init or Reinit changes the vector.
const GDBColumn* GDBTable::FindColumn(const char* name) const {
  for (const GDBColumn& column : columns_) {
    if (column.name.CompareNoCase(name) == 0) return &column;
  }
  return nullptr;
}

const GDBColumn* GDBTable::GetColumn(int index) const {
  if (index < 0 || index >= GetColumnCount()) return nullptr;
  return &columns_[static_cast<size_t>(index)];
}

GStr GDBTable::GetQuotedName() {
  GMutex::GLock lock(GetMutex(), kMutexWaitMs);
  if (!lock) RaiseMutexTimeout("dbtable", __LINE__);
  // Built at the first call and kept. It is a watched field, so the backup is renewed with it.
  if (fields_.quoted_name.IsEmpty()) {
    fields_.quoted_name = QuoteIdentifier(fields_.name);
    SetSanityBackup();
  }
  return fields_.quoted_name;
}

void GDBTable::SetDirty() {
  // The same lower-case form that TableDirectory uses for its keys, whatever spelling the catalog
  // gave.
  GStr lower = fields_.name;
  lower.MakeLower();
  CurrentDBThread().SetDirty(lower.c_str());
}

// Brings the columns under the self-check, since they lie outside the fields_ block that
// self_check_ watches directly.
uint16_t GDBTable::TextChecksum() const {
  uint16_t checksum = 0;
  for (const GStr* text : {&fields_.name, &fields_.quoted_name, &fields_.version_column}) {
    checksum ^= MemorySelfCheck::TextChecksum(*text);
  }
  for (const GDBColumn& column : columns_) {
    const GStr numbers = GStr::Format("%d/%lu/%d/%d/%d%d%d%d", column.sql_type, static_cast<unsigned long>(column.size),
                                      column.digits, column.nullable, column.primary_key, column.identity,
                                      column.foreign_key, column.updatable);
    for (const GStr* text : {&column.name, &column.quoted_name, &numbers}) {
      // Rotating left by one bit before each XOR makes the order count: 0x8001 becomes 0x0003.
      // With XOR alone, two equal texts would cancel each other out.
      checksum = static_cast<uint16_t>((checksum << 1 | checksum >> 15) ^ MemorySelfCheck::TextChecksum(*text));
    }
  }
  return checksum;
}

void GDBTable::SetSanityBackup() { self_check_.TakeBackup(TextChecksum()); }

void GDBTable::CheckSanity() const {
  const int fail = self_check_.Verify(TextChecksum());
  if (fail == 0) return;
  // The context is followed for its label only when Verify returns 1; other codes get the plain
  // text.
  const GStr what =
      fail == 1 ? GStr::Format("db table object\n\twhich seems to belong to the context '%s'",
                               fields_.context ? fields_.context->GetLabel().c_str() : "")
                : GStr("db table object");
  self_check_.ThrowCorruption(fail, "GDBTable::CheckSanity has FAILED!!!", what.c_str());
}
