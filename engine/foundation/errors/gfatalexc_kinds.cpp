// The subclasses of GFatalExc: each keeps its class through Clone and Rethrow.
#include <cstdlib>
#include <utility>

#include "engine/foundation/errors/error_html.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/foundation/hooks/thread_error_state.h"

namespace {

GStr StatusLine(GErrMsg& error) {
  GStr status = error.GetMessage();
  if (std::atoi(status.c_str()) == 0) status = "500 Server Error: " + status;
  return status;
}

// The row's message as the status, its details as the page, and for a
// request the Referer and, with the parameter "debug" set, the debug text.
GStr ErrorPage(const GStr& status, GErrMsg& error) {
  const GStr heading = EscapeHtmlText(status);  // the message may carry the client's text
  GStr page = GStr::Format("<!DOCTYPE html>\n<html><head><title>%s</title></head>\n<body>\n<h1>%s</h1>\n",
                           heading.c_str(), heading.c_str());
  page += ErrorAsHtml(error).details;
  ThreadErrorState* state = CurrentThreadErrorState();
  RequestView* request = state ? state->request.get() : nullptr;
  if (request) {
    GStr referer;
    if (request->GetHeader("REFERER", referer)) {
      page += GStr::Format("<p>Referring URL: <b>%s</b>\n", EscapeHtmlText(referer).c_str());
    }
    if (std::atoi(request->GetParam("debug").c_str()) != 0) {
      page += "\n<pre>" + error.GetDebugInfo() + "\n</pre>\n";
    }
  }
  page += "</body></html>";
  return page;
}

// The driver's text without its leading "[vendor][driver]" prefixes.
GStr WithoutBracketPrefixes(const GStr& text) {
  int pos = 0;
  while (pos < text.GetLength() && text[pos] == '[') {
    const int close = FindClosing(text.c_str() + pos);
    if (close <= 0) break;
    pos += close + 1;
  }
  return text.Mid(pos);
}

}  // namespace

GHttpExc::GHttpExc(GErrMsg* error) : GHttpExc(error, GStr()) {}

GHttpExc::GHttpExc(GErrMsg* error, const GStr& status) : GFatalExc(error, false) {
  refptr<GErrMsg> held = GetError();
  status_ = status.IsEmpty() ? StatusLine(*held) : status;
  page_ = ErrorPage(status_, *held);
}

GFatalExc* GHttpExc::Clone() const { return new GHttpExc(*this); }
void GHttpExc::Rethrow() const { throw static_cast<GHttpExc*>(Clone()); }

void GHttpExc::SendResponse(ResponseWriter& request) const {
  request.ClearHeaders();
  request.HttpOK(status_.c_str(), nullptr, false);
  request.Write(page_.c_str(), page_.GetLength(), false, false, false);
}

// Each class reports from its own constructor: inside the base constructor the
// object is still a GFatalExc, and the report would name that class.
GTransExc::GTransExc(GErrMsg* error) : GFatalExc(error, false) { Report(true); }
GFatalExc* GTransExc::Clone() const { return new GTransExc(*this); }
void GTransExc::Rethrow() const { throw static_cast<GTransExc*>(Clone()); }

GSQLExc::GSQLExc(DBErrorRecord* record, GErrMsg* error)
    : GTransExc(error ? refptr<GErrMsg>(error) : record->GetErrMsg(), Unreported{}), record_(record) {
  refptr<GErrMsg> held = GetError();
  const GStr message = record_->GetMessageText();
  const GStr last_sql = record_->GetLastSql();
  const GStr context = record_->GetContext();
  held->SetAttr("operation", record_->GetOperation(), true);
  held->SetAttr("status", record_->GetStatus(), true);
  held->SetAttr("last_sql", last_sql, true);
  const GStr native_errors = record_->GetNativeErrors();
  if (!native_errors.IsEmpty()) held->SetAttr("native_error", native_errors, true);
  held->SetAttr("context", context, false);
  held->SetAttr("message", WithoutBracketPrefixes(message), true);
  // The debug text is shown in HTML pages: the driver's text and the SQL
  // (which may quote input) must not turn into markup there.
  GStr debug = "ODBC Error message:\n" + EscapeHtmlText(message);
  if (!last_sql.IsEmpty()) debug += "\n\nLast SQL statement:\n<pre>\n" + EscapeHtmlText(last_sql) + "\n</pre>\n";
  if (!context.IsEmpty()) debug += "\nIn database context '" + EscapeHtmlText(context) + "'\n";
  held->AddDebugInfo(debug);
  // A statement cancelled because the client went away is no fault to log.
  Report(!(held->GetLetter() == 'D' && held->GetNumber() == 35));
}

GFatalExc* GSQLExc::Clone() const { return new GSQLExc(*this); }
void GSQLExc::Rethrow() const { throw static_cast<GSQLExc*>(Clone()); }

GFuncExc::GFuncExc(GErrMsg* error) : GFatalExc(error, false) { Report(true); }
GFatalExc* GFuncExc::Clone() const { return new GFuncExc(*this); }
void GFuncExc::Rethrow() const { throw static_cast<GFuncExc*>(Clone()); }

GExc::GExc(GErrMsg* error) : GFatalExc(error, false) { Report(true); }
GFatalExc* GExc::Clone() const { return new GExc(*this); }
void GExc::Rethrow() const { throw static_cast<GExc*>(Clone()); }
