/*
 * Answers error texts from a map in memory that is filled from the database table or from a
 * serialized record. Flush empties the map and runs LoadTable, unless a data file is configured.
 * Write and Read carry the entries through a stream and must agree on the order of the parts. A
 * new catalogue is empty until one of these ways fills it.
 */
#include "engine/objects/catalogues/error_catalogue.h"

#include <istream>
#include <mutex>
#include <ostream>
#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/db/statement/gdbstmt.h"
#include "engine/foundation/hooks/request_view.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"

namespace {

constexpr char kSelect[] = "SELECT \"code\", \"lang\", \"error\", \"info\" FROM \"errors\"";
constexpr int kKeyBuffer = 16;
constexpr int kTextBuffer = 1024;

// Must give the same form as the key that Find formats: letter 'D', number 1 and language "en"
// make "D001.en", so the table's code has to carry the padding zeros.
GStr Key(const GStr& code, const GStr& language) { return code + "." + language; }

// A bound character column: its text, "" for NULL.
GStr BoundText(const char* buffer, SQLLEN indicator) { return indicator == SQL_NULL_DATA ? GStr() : GStr(buffer); }

bool DataFileConfigured() {
  GGlobal* application = GGlobal::Current();
  return application && !application->GetSettings().data_file.IsEmpty();
}

// The language of the calling thread's request; "" without one.
GStr CurrentRequestLanguage() {
  ThreadErrorState* state = CurrentThreadErrorState();
  return state && state->request ? state->request->GetLanguage() : GStr();
}

// The extra byte is the closing NUL, at which Read ends each text.
void WriteText(std::ostream& out, const GStr& text) { out.write(text.c_str(), text.GetLength() + 1); }

}  // namespace

ErrorCatalogue::ErrorCatalogue(const char* name) : CachedObject(name, nullptr) {}

refptr<ErrorCatalogue> ErrorCatalogue::ReadNew(std::istream& in) {
  refptr<ErrorCatalogue> made = new ErrorCatalogue(nullptr);
  made->Read(in);
  return made;
}

refptr<ErrorTextEntry> ErrorCatalogue::Find(char letter, int number, const char* language) {
  TraceScope scope("GCErrors::Find", [&] {
    return GStr::Format("id=%c%03d.%s", letter, number, language ? language : "<default>");
  });
  GStr wanted;
  if (language) {
    wanted = language;
  } else {
    // An empty language is looked up as it stands, with a key such as "D001.", and finds only a
    // row whose language is empty too.
    wanted = CurrentRequestLanguage();
    TraceLine("Using language '%s'", wanted.c_str());
  }
  const GStr key = GStr::Format("%c%03d.%s", letter, number, wanted.c_str());
  // Held until the returned reference has been made, so a Flush on another thread cannot drop the
  // entry in between.
  std::lock_guard<GCriticalSection> guard(GetLock());
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second;
}

void ErrorCatalogue::Flush() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  CachedObject::Flush();
  // The base part of the flush has run by now; only the entries are left as they are.
  if (DataFileConfigured()) return;
  entries_.clear();
  TraceLine("Reloading database..");
  // Runs under the lock taken above, so a concurrent Find waits for the full table instead of
  // seeing a half-filled map.
  LoadTable();
  TraceLine("Loaded %d errormessages", static_cast<int>(entries_.size()));
}

void ErrorCatalogue::LoadTable() {
  GDBStmt stmt(false, GStr(), nullptr, 0);
  stmt.ExecDirect(GStr(kSelect));
  char code[kKeyBuffer];
  char language[kKeyBuffer];
  char title[kTextBuffer];
  SQLLEN code_indicator = 0, language_indicator = 0, title_indicator = 0;
  // Each Fetch writes into these buffers and indicators again, so they must outlive the loop and
  // their contents must be copied per row. The sizes leave room for 15 characters of code or
  // language and 1023 of title, plus the NUL.
  stmt.BindCol(1, SQL_C_CHAR, code, sizeof code, &code_indicator);
  stmt.BindCol(2, SQL_C_CHAR, language, sizeof language, &language_indicator);
  stmt.BindCol(3, SQL_C_CHAR, title, sizeof title, &title_indicator);
  while (stmt.Fetch() == 1) {
    refptr<ErrorTextEntry> entry = new ErrorTextEntry;
    entry->title = BoundText(title, title_indicator);
    char piece[kTextBuffer];
    // The column "info" may be longer than the buffer, so it is read piece by piece until the
    // result is zero or negative; if the first result is, the details stay empty. It is the last
    // column and unbound because ODBC drivers may allow SQLGetData only beyond the last bound
    // column.
    for (SQLLEN got = stmt.GetData(4, SQL_C_CHAR, piece, sizeof piece); got > 0;
         got = stmt.GetData(4, SQL_C_CHAR, piece, sizeof piece)) {
      entry->details += GStr(piece, static_cast<int>(got));
    }
    // Trailing blanks, as fixed-width columns deliver them, would otherwise become part of the key
    // and Find would miss the row.
    entries_[Key(BoundText(code, code_indicator).TrimRight(), BoundText(language, language_indicator).TrimRight())] =
        entry;
  }
}

GStr ErrorCatalogue::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCErrors data:\n";
  // A std::map has no buckets, so the entry count stands in both places.
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(entries_.size()),
                    static_cast<int>(entries_.size()));
  for (const auto& [key, entry] : entries_) {
    page.AppendFormat("    %-9s %s\n\t%s\n", EscapedHtml(key).c_str(), EscapedHtml(entry->title).c_str(),
                      EscapedHtml(entry->details).c_str());
  }
  page += "--END--\n";
  return page;
}

size_t ErrorCatalogue::GetEntryCount() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return entries_.size();
}

void ErrorCatalogue::Write(std::ostream& out) {
  CachedObject::Write(out);
  std::lock_guard<GCriticalSection> guard(GetLock());
  out << entries_.size() << '{';
  for (const auto& [key, entry] : entries_) {
    WriteText(out, key);
    WriteText(out, entry->title);
    WriteText(out, entry->details);
  }
  out << '}';
}

void ErrorCatalogue::Read(std::istream& in) {
  CachedObject::Read(in);
  SerialReader reader(in);
  int64_t count = 0;
  if (!reader.NextInteger(count)) RaiseInvalidData("GCErrors::Read: Unable to read the entry count");
  if (count < 0) RaiseInvalidData(GStr::Format("GCErrors::Read: Negative nodecount: %lld", static_cast<long long>(count)));
  const int open = reader.ReadMarker("GCErrors::Read");
  if (open != '{') RaiseInvalidData(GStr::Format("GCErrors::Read: Expected '{' got %s", ShowDataChar(open).c_str()));
  // Entries are collected here and moved into the catalogue only after the closing brace was seen,
  // so an invalid record leaves the present entries alone. It also keeps the lock free while the
  // stream is read.
  std::map<GStr, refptr<ErrorTextEntry>> read;
  for (int64_t i = 0; i < count; ++i) {
    const GStr key = reader.ReadText('\0', "GCErrors::Read");
    refptr<ErrorTextEntry> entry = new ErrorTextEntry;
    entry->title = reader.ReadText('\0', "GCErrors::Read");
    entry->details = reader.ReadText('\0', "GCErrors::Read");
    read[key] = entry;
  }
  const int close = reader.ReadMarker("GCErrors::Read");
  if (close != '}') RaiseInvalidData(GStr::Format("GCErrors::Read: Expected '}' got %s", ShowDataChar(close).c_str()));
  std::lock_guard<GCriticalSection> guard(GetLock());
  entries_ = std::move(read);
}
