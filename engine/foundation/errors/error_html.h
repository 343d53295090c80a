// A coded error as an HTML page shows it. The catalogue's texts are written
// for pages and keep their markup ("<br>", "&lt;"); every attribute put into
// them (a URL, a file name, an expression: often the client's own text) is
// inserted as text, escaped once. The error's own texts (GetMessage,
// GetDetails) stay as the templates make them, for the logs and for the
// error handlers of the templates.
#pragma once

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"

class GFatalExc;

// '&', '<', '>', '"' and '\'' as character references.
GStr EscapeHtmlText(const GStr& text);

struct ErrorHtml {
  GStr message;
  GStr details;
};
ErrorHtml ErrorAsHtml(GErrMsg& error);

// GFatalExc::GetText in HTML: the error's line and details as above, then
// the extra text (notes on nested failures) escaped.
GStr ExceptionTextAsHtml(const GFatalExc& exception);
