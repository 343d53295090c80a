// GDBStmt: the catalog calls of a table's metadata, and numeric column
// attributes. Names are passed as arguments, never written into SQL.
#include <string>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/db/dialect/utf8_text.h"
#include "engine/db/statement/gdbstmt_call.h"
#include "platform/odbc/odbc_api.h"

namespace {

// A catalog call's name argument in the database's text, with its pointer
// (null for "any") and length.
class CatalogName {
 public:
  // The object owns the converted text because Pointer hands out an address inside it, so it must
  // outlive the catalog call and each repeat while the driver is still executing.
  CatalogName(const GStr& name, bool utf8) : text_(utf8 ? EngineTextToUtf8(name.view()) : name.str()) {}
  SQLCHAR* Pointer() const { return text_.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(text_.c_str())); }
  SQLSMALLINT Length() const { return text_.empty() ? 0 : SQL_NTS; }

 private:
  std::string text_;
};

}  // namespace

void GDBStmt::Columns(const GStr& table) {
  // stmt_ may still be a kept handle. It goes back first, so that the catalog result opens on the
  // statement's own handle and does not replace the kept one's prepared text.
  GiveKeptBack();
  const CatalogName schema(conn_.GetContext()->GetSchema(), dialect_->utf8_text);
  const CatalogName name(table, dialect_->utf8_text);
  const SQLRETURN rc = Run([&] {
    return api_.Columns(stmt_, nullptr, 0, schema.Pointer(), schema.Length(), name.Pointer(), name.Length(), nullptr,
                        0);
  });
  // Added before Check, so a failed call counts too. RetryDeadlockVictim reads this count to tell
  // whether its statement was the transaction's first.
  conn_.AddWork(1, 0);
  Check("SQLColumns", rc);
}

void GDBStmt::PrimaryKeys(const GStr& table) {
  GiveKeptBack();
  const CatalogName schema(conn_.GetContext()->GetSchema(), dialect_->utf8_text);
  const CatalogName name(table, dialect_->utf8_text);
  const SQLRETURN rc = Run(
      [&] { return api_.PrimaryKeys(stmt_, nullptr, 0, schema.Pointer(), schema.Length(), name.Pointer(), name.Length()); });
  conn_.AddWork(1, 0);
  Check("SQLPrimaryKeys", rc);
}

// The primary-key side stays null and the table goes on the foreign-key side, so the rows describe
// the keys this table holds, not those of other tables that refer to it.
void GDBStmt::ForeignKeys(const GStr& table) {
  GiveKeptBack();
  const CatalogName schema(conn_.GetContext()->GetSchema(), dialect_->utf8_text);
  const CatalogName name(table, dialect_->utf8_text);
  const SQLRETURN rc = Run([&] {
    return api_.ForeignKeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, schema.Pointer(), schema.Length(),
                            name.Pointer(), name.Length());
  });
  conn_.AddWork(1, 0);
  Check("SQLForeignKeys", rc);
}

// Failure is an answer here: rc skips Check and false tells the caller there is no result set.
// SQL_INDEX_ALL includes non-unique indexes, and SQL_QUICK asks for page and row counts only if
// they are readily available.
bool GDBStmt::Statistics(const GStr& table) {
  GiveKeptBack();
  const CatalogName schema(conn_.GetContext()->GetSchema(), dialect_->utf8_text);
  const CatalogName name(table, dialect_->utf8_text);
  const SQLRETURN rc = Run([&] {
    return api_.Statistics(stmt_, nullptr, 0, schema.Pointer(), schema.Length(), name.Pointer(), name.Length(),
                           SQL_INDEX_ALL, SQL_QUICK);
  });
  conn_.AddWork(1, 0);
  if (rc == SQL_SUCCESS_WITH_INFO) LogInfo("SQLStatistics", rc);
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The number comes back through the last argument, so no character buffer is passed. Text
// attributes go through ColAttribute.
SQLLEN GDBStmt::ColAttributeNumber(int column, int attribute, const char* operation) {
  SQLLEN number = 0;
  const SQLRETURN rc = Run([&] {
    return api_.ColAttribute(stmt_, static_cast<SQLUSMALLINT>(column), static_cast<SQLUSMALLINT>(attribute), nullptr, 0,
                             nullptr, &number);
  });
  Check(operation, rc);
  return number;
}
