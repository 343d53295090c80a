/*
 * Builds one text from an exception, its coded error and any database record, and hands it to
 * GLog.
 */
#include "engine/foundation/errors/exception_report.h"

#include <memory>

#include "engine/foundation/errors/db_error_record.h"
#include "engine/foundation/errors/glog.h"

GStr ExceptionReport(const GFatalExc& exception) {
  GStr text = GStr::Format("Exception '%s':\n\t", ExceptionClassName(exception).c_str());
  text += exception.GetText();
  text += "\n";
  text += exception.GetStackText();
  text += "Debug info:\n";
  if (exception.GetError()) text += exception.GetError()->GetDebugInfo();
  // Only a GSQLExc that holds a record gets the ODBC part; for any other exception the report ends
  // after the debug info.
  const auto* sql = dynamic_cast<const GSQLExc*>(&exception);
  if (sql == nullptr || !sql->GetRecord()) return text;
  DBErrorRecord& record = *sql->GetRecord();
  text += "ODBC operation <b>" + record.GetOperation() + "</b> failed with error <b>" + record.GetStatus() +
          "</b>:<br>\n" + record.GetMessageText();
  const GStr statement = record.GetLastSql();
  if (!statement.IsEmpty()) text += "<br>\nLast SQL statement:<br>\n" + statement;
  return text;
}

void ReportToErrorLog(const GFatalExc& exception) {
  try {
    GLog::AppendError(ExceptionReport(exception));
  } catch (GFatalExc* again) {
    // Engine exceptions are thrown as pointers, so the handler owns this one. Other C++ exceptions
    // pass on to the caller.
    delete again;
  }
}
