// The load of the database table: one statement on the default database,
// the request's client disconnect ignored meanwhile (a half-read table would
// otherwise be kept).
// The engine's headers first: ODBC's make BOOL a macro that the control
// block's "using BOOL" cannot follow.
#include "engine/core/global/gglobal.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/thread/thread_request.h"
#include "engine/db/statement/gdbstmt.h"

#include <sql.h>
#include <sqlext.h>

#include <string>
#include "engine/objects/translation/translation_table.h"

namespace cached {

namespace {

// Ignores the current request's client disconnect for its lifetime.
class IgnoredClientDisconnect {
 public:
  IgnoredClientDisconnect() {
    GGlobal* global = GGlobal::Current();
    GThread* thread = global ? global->GetThread(false) : nullptr;
    request_ = thread ? thread->GetReq() : nullptr;
    if (!request_) return;
    saved_ = request_->IsIgnoringClientDisconnect();
    request_->SetIgnoreClientDisconnect(true);
  }
  ~IgnoredClientDisconnect() {
    if (request_) request_->SetIgnoreClientDisconnect(saved_);
  }
  IgnoredClientDisconnect(const IgnoredClientDisconnect&) = delete;
  IgnoredClientDisconnect& operator=(const IgnoredClientDisconnect&) = delete;

 private:
  refptr<ThreadRequest> request_;
  bool saved_ = false;
};

GStr Quoted(const GStr& name) {
  GStr quoted = name;
  quoted.Replace("\"", "\"\"");
  return "\"" + quoted + "\"";
}

// A bound text column: NULL and empty both give the empty text.
struct TextColumn {
  GStr Text() const { return indicator == SQL_NULL_DATA ? GStr() : GStr(buffer); }
  char buffer[256] = {};
  SQLLEN indicator = 0;
};

}  // namespace

int GCTranslation::LoadNodes(NodeTable& nodes) {
  IgnoredClientDisconnect ignored;
  GDBStmt stmt(false, GStr("default"), nullptr, 0);
  stmt.ExecDirect("SELECT \"guid\", \"uid\", \"attr\", \"lang\", \"modified\", \"text\" FROM " + Quoted(GetName()));
  TextColumn guid;
  TextColumn uid;
  TextColumn attr;
  TextColumn lang;
  SQLINTEGER modified = 0;
  SQLLEN modified_indicator = 0;
  stmt.BindCol(1, SQL_C_CHAR, guid.buffer, sizeof guid.buffer, &guid.indicator);
  stmt.BindCol(2, SQL_C_CHAR, uid.buffer, sizeof uid.buffer, &uid.indicator);
  stmt.BindCol(3, SQL_C_CHAR, attr.buffer, sizeof attr.buffer, &attr.indicator);
  stmt.BindCol(4, SQL_C_CHAR, lang.buffer, 16, &lang.indicator);
  stmt.BindCol(5, SQL_C_SLONG, &modified, sizeof modified, &modified_indicator);
  int stored = 0;
  while (stmt.Fetch()) {
    const GStr language = lang.Text();
    const GStr key = GStr::Format("%s/%s.%s", guid.Text().c_str(), uid.Text().c_str(), language.c_str());
    refptr<TranslationEntries>& node = nodes[key.str()];
    if (!node) node = new TranslationEntries(guid.Text(), uid.Text(), language);
    // Rows of the default language are always used.
    const bool marked = !language.IsEmpty() && modified_indicator != SQL_NULL_DATA && modified != 0;
    std::string text;
    char piece[kTextPiece];
    for (SQLLEN bytes; (bytes = stmt.GetData(6, SQL_C_CHAR, piece, sizeof piece)) > 0;) {
      text.append(piece, static_cast<size_t>(bytes));
    }
    if (marked) continue;
    node->Store(attr.Text(), new TranslationAttribute(GStr(text), true));
    ++stored;
  }
  return stored;
}

}  // namespace cached
