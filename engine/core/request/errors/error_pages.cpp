/*
 * Turns exceptions, error entries and refusals into HTML. The functions fill fixed markup with
 * texts that are escaped here or come ready as HTML from ExceptionTextAsHtml and ErrorAsHtml, and
 * a debug flag decides whether stack text, database details and debug lines join them. Their
 * results are fragments, while the abuse, busy and application error constants are whole
 * documents.
 */
#include "engine/core/request/errors/error_pages.h"

#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/error_html.h"

namespace error_pages {

namespace {

GStr Escaped(GStr text) {
  HtmlEscape(text);
  return text;
}

GStr Member(const ZenItem& entry, const char* name, const char* missing) {
  refptr<ZenItem> member = entry.FindMember(name);
  return member ? GStr(member->GetString()) : GStr(missing);
}

// The first %s takes the kind of exception, the second its class or type name, which must already
// be fit for HTML because Format puts it in as it stands. "Exception" and "GSQLExc" give
// "Exception 'GSQLExc':".
const char kHeading[] = "<h1>Application Error!</h1>\n<p><strong>%s '%s':</strong></p>\n";

GStr DatabaseDetails(DBErrorRecord& record) {
  GStr text = GStr::Format("ODBC operation <b>%s</b> failed with error <b>%s</b> in context '%s':<br>\n",
                           Escaped(record.GetOperation()).c_str(), Escaped(record.GetStatus()).c_str(),
                           Escaped(record.GetContext()).c_str());
  text += Escaped(record.GetMessageText());
  const GStr statement = record.GetLastSql();
  if (!statement.IsEmpty()) text += "<br>\nLast SQL statement:<br>\n" + Escaped(statement);
  return text;
}

}  // namespace

// A const array at namespace scope is private to its source file unless declared extern first; the
// header's declaration is what lets other files link to these.
const char kClientAbuse[] =
    "<html><head><title>Server Abuse</title></head>\n<body><h1>Server Abuse</h1>\n<p>The server is temporarily "
    "unable to service your request\nbecause <b>your client is abusing the server!</b></p>\n<p>Please try again in "
    "a while...</p>\n</body></html>";
const char kLoginAbuse[] =
    "<html><head><title>Server Abuse</title></head>\n<body><h1>Server Abuse</h1>\n<p>The server is temporarily "
    "unable to service your request\nbecause <b>your account is abusing the server!</b></p>\n<p>Please try again in "
    "a while...</p>\n</body></html>";
const char kServerBusy[] =
    "<html><head><title>Server Busy</title></head>\n<body><h1>Server Busy</h1>\n<p>The server is temporarily unable "
    "to service your request\nbecause there are <b>too many users</b> at the moment!</p>\n<p>Please try again in a "
    "while...</p>\n</body></html>";
const char kApplicationError[] =
    "<html><head><title>Application Error</title></head>\n<body><h1>Application Error</h1>\n<p>The application "
    "cannot serve requests at the moment.</p>\n</body></html>";
const char kErrorsFound[] = "<h2><font color=red>Error(s) found</font></h2>\n\n";

GStr FatalException(const GFatalExc& exception, bool debug) {
  GStr page = GStr::Format(kHeading, "Exception", ExceptionClassName(exception).c_str());
  page += "<p style=\"white-space: pre;\">\n";
  page += ExceptionTextAsHtml(exception) + "\n";
  if (debug) page += Escaped(exception.GetStackText());
  // The cast yields null for anything but a GSQLExc, and such an exception may carry no record;
  // the details need the cast, debug and the record together.
  if (const auto* sql = dynamic_cast<const GSQLExc*>(&exception); sql && debug && sql->GetRecord()) {
    page += DatabaseDetails(*sql->GetRecord());
  }
  return page + "</p>\n";
}

// Adds no database details, even for a GSQLExc; only the stack text is optional.
GStr AdditionalException(const GFatalExc& exception, bool with_stack) {
  GStr page = GStr::Format(kHeading, "Additional exception", ExceptionClassName(exception).c_str());
  page += "<p style=\"white-space: pre;\">\n";
  page += ExceptionTextAsHtml(exception) + "\n";
  if (with_stack) page += Escaped(exception.GetStackText());
  return page + "</p>\n";
}

GStr ForeignException(const GStr& type_name, const GStr& message) {
  return GStr::Format(kHeading, "Exception", Escaped(type_name).c_str()) + Escaped(message);
}

namespace {

// Puts the four texts in unescaped, so each caller must pass finished HTML; an empty debug text
// leaves an empty italic element.
GStr Paragraph(const GStr& code, const GStr& error, const GStr& info, const GStr& debug) {
  return GStr::Format("<p><b>%s %s</b><br>\n%s<br><i>%s</i></p>\n\n", code.c_str(), error.c_str(), info.c_str(),
                      debug.c_str());
}

}  // namespace

GStr ErrorParagraph(const ZenItem& entry, bool debug) {
  // Without debug the entry's debug member is not even looked up.
  return Paragraph(Escaped(Member(entry, "code", "[no code]")), Escaped(Member(entry, "error", "[no error]")),
                   Escaped(Member(entry, "info", "")), debug ? Escaped(Member(entry, "debug", "")) : GStr());
}

GStr ErrorParagraph(GErrMsg& error, bool debug) {
  // ErrorAsHtml delivers message and details as HTML already; escaping them again would show their
  // tags as text. The debug info is escaped here.
  const ErrorHtml html = ErrorAsHtml(error);
  return Paragraph(error.GetCode(), html.message, html.details, debug ? Escaped(error.GetDebugInfo()) : GStr());
}

GStr MissingLauncher(const GStr& path) {
  return "<h2><font color=\"red\">Error - Cannot include the error-launcher '" + Escaped(path) +
         "'</font></h2>\n<h3>Error message(s) follow</h3>\n";
}

GStr LauncherException(const GFatalExc& exception, bool debug) {
  GStr page = GStr::Format(
      "<h3><font color=\"red\">Exception while including the error-launcher!</font></h3>\n<p><strong>Caught "
      "exception '%s':</strong></p>\n",
      ExceptionClassName(exception).c_str());
  page += ExceptionTextAsHtml(exception);
  page += "\n<pre>\n";
  // The pre element is written either way and stays empty without debug.
  if (debug) page += Escaped(exception.GetStackText());
  return page + "</pre>\n";
}

}  // namespace error_pages
