/*
 * Owns the ODBC environment handle and turns the return code of an ODBC call into one log text.
 * Codes without diagnostics get a fixed phrase; for the others the driver's records are read and
 * joined, and secrets are masked when a mask is given, before the text goes to the trace or the
 * error log.
 */
#include "engine/db/connection/gdbenv.h"

#include "engine/db/dialect/odbc_diagnostics.h"
#include "engine/db/connection/secret_mask.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

// What a return code that carries no diagnostics says; null for the others.
const char* SpecialReturnText(SQLRETURN rc) {
  switch (rc) {
    case SQL_STILL_EXECUTING: return "Function is still executing!";
    case SQL_NEED_DATA: return "Parameter data value needed!";
    case SQL_NO_DATA: return "No data found!";
    case SQL_INVALID_HANDLE: return "Invalid handle!";
    default: return nullptr;
  }
}

// The message after its first "]": the vendor prefix is dropped.
GStr AfterFirstBracket(const GStr& text) {
  // Only the first bracket goes: "[unixODBC][Driver Manager]Data source name not found" becomes
  // "[Driver Manager]Data source name not found". A text without "]" stays whole.
  const int bracket = text.Find(']');
  return bracket < 0 ? text : text.Mid(bracket + 1);
}

}  // namespace

GDBEnv::GDBEnv(odbc::Api& api) : api_(api) {
  SQLRETURN rc = api_.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_);
  if (SQL_SUCCEEDED(rc)) {
    // ODBC wants the version declared before a connection handle is allocated on the environment.
    // When this fails the handle is given back and nulled, and `rc` carries the failure to the
    // assertion below.
    rc = api_.SetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    if (!SQL_SUCCEEDED(rc)) {
      api_.FreeHandle(SQL_HANDLE_ENV, handle_);
      handle_ = SQL_NULL_HENV;
    }
  }
  G_ASSERT(SQL_SUCCEEDED(rc), "dbenv");
}

GDBEnv::~GDBEnv() { api_.FreeHandle(SQL_HANDLE_ENV, handle_); }

void GDBEnv::LogError(const char* operation, SQLRETURN rc, SQLHDBC dbc, SQLHSTMT stmt,
                      const SecretMask* secrets) const {
  if (rc == SQL_SUCCESS) return;
  // Information goes to the trace only: without one there is nothing to read.
  if (rc == SQL_SUCCESS_WITH_INFO && !Tracer().Active()) return;
  TraceScope scope("GDBEnv::LogError", [&] { return GStr::Format("msg='%s'", operation); });
  if (const char* what = SpecialReturnText(rc)) {
    GLog::AppendError(GStr::Format("SQL Error in %s: %s", operation, what));
    return;
  }
  GStr text = rc == SQL_SUCCESS_WITH_INFO ? "SQL Info in " : "SQL Error in ";
  text += operation;
  for (const DiagRecord& record : ReadDiagnostics(api_, handle_, dbc, stmt)) {
    text.AppendFormat(" %s: %s\n", record.state.c_str(), AfterFirstBracket(record.text).c_str());
  }
  // Masking waits until the text is complete, so it covers the operation as well as the driver's
  // messages.
  if (secrets) text = secrets->Apply(text);
  if (rc == SQL_SUCCESS_WITH_INFO) {
    if (Tracer().Active()) Tracer().WriteLine(text);
  } else {
    GLog::AppendError(text);
  }
}
