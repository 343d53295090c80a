// The report of an exception that a writer on the background thread (the
// collection pass, the request, query and session logs) takes instead of
// passing it on: class, text, stack, the debug text of its coded error and,
// for a database error, the ODBC operation, the SQL states, the driver's
// message and the last statement.
#pragma once

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/gstr.h"

GStr ExceptionReport(const GFatalExc& exception);
// Writes ExceptionReport to the error log; an exception raised meanwhile is
// dropped.
void ReportToErrorLog(const GFatalExc& exception);
