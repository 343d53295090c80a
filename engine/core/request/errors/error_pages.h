// The texts of the pages a request answers with when it fails or is
// refused. Every text taken from a request, an exception or an error's
// attributes is HTML-escaped once; the markup of the catalogue's texts stays
// markup (error_html.h). Stack text, database details and debug lines appear
// only when `debug` is set (the error log keeps them in full).
#pragma once

#include <exception>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

namespace error_pages {

extern const char kClientAbuse[];
extern const char kLoginAbuse[];
extern const char kServerBusy[];
// For clients that may not see why the application does not serve.
extern const char kApplicationError[];

// An exception that ended the page: heading, type, full text, the stack and
// (for a failed database operation) its details when `debug` is set.
GStr FatalException(const GFatalExc& exception, bool debug);
// An engine exception raised while an earlier one was answered.
GStr AdditionalException(const GFatalExc& exception, bool with_stack);
// An exception from outside the engine: heading, type and its message.
GStr ForeignException(const GStr& type_name, const GStr& message);
// One entry of the error list as a paragraph: code, error, info, and the
// debug text when `debug` is set. An entry a page made is escaped whole; an
// error the engine reported keeps its texts' markup.
GStr ErrorParagraph(const ZenItem& entry, bool debug);
GStr ErrorParagraph(GErrMsg& error, bool debug);
// The heading of the "Error(s) found" block.
extern const char kErrorsFound[];
// What stands in place of an error launcher that does not exist.
GStr MissingLauncher(const GStr& path);
// An engine exception raised by the error launcher.
GStr LauncherException(const GFatalExc& exception, bool debug);

}  // namespace error_pages
