/*
 * Renders errors for a page by escaping the attribute values and leaving the template markup
 * alone. ErrorAsHtml expands a second error built from escaped attributes, so the original is not
 * altered. ExceptionTextAsHtml adds the heading line and the escaped extra text.
 */
#include "engine/foundation/errors/error_html.h"

#include <utility>

#include "engine/foundation/errors/gfatalexc.h"

GStr EscapeHtmlText(const GStr& text) {
  GStr out;
  // Each source character is handled once, so the '&' of an inserted reference is not escaped
  // again.
  for (int i = 0; i < text.GetLength(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

ErrorHtml ErrorAsHtml(GErrMsg& error) {
  // A copy of the error whose attributes are escaped, expanded by the same
  // templates (the application's own texts of the code included).
  refptr<GErrMsg> shown = new GErrMsg(error.GetLetter(), error.GetNumber(), error.GetField().c_str());
  for (const ErrorAttribute& attribute : error.Attributes().All()) {
    // Numbers are copied unchanged, as their text is plain decimal; texts and language values both
    // become escaped text.
    ErrorAttribute escaped = attribute.kind == ErrorAttribute::Kind::kNumber
                                 ? attribute
                                 : ErrorAttribute::Text(attribute.name.c_str(), EscapeHtmlText(attribute.text).c_str());
    shown->SetAttribute(std::move(escaped), true);
  }
  return {shown->GetMessage(), shown->GetDetails()};
}

GStr ExceptionTextAsHtml(const GFatalExc& exception) {
  const refptr<GErrMsg>& error = exception.GetError();
  // Without a coded error there is no template markup to preserve, so the entire text is escaped.
  if (!error) return EscapeHtmlText(exception.GetText());
  const ErrorHtml html = ErrorAsHtml(*error);
  GStr text = GStr::Format("%s %s: %s\n%s", ErrorLevelName(error->GetLevel()), error->GetCode().c_str(),
                           html.message.c_str(), html.details.c_str());
  if (!exception.GetExtraText().IsEmpty()) text += "\n" + EscapeHtmlText(exception.GetExtraText());
  return text;
}
