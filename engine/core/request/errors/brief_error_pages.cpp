/*
 * Builds the short error texts: fixed markup is put together around values that pass through
 * Escaped first, so no text of an error, entry or path is read as markup.
 */
#include "engine/core/request/errors/brief_error_pages.h"

#include "engine/foundation/codecs/markup_escapes.h"

namespace error_pages {

namespace {

// Takes the text by value because HtmlEscape changes its argument in place; the caller's string
// stays as it was.
GStr Escaped(GStr text) {
  HtmlEscape(text);
  return text;
}

GStr CodeAndTitle(GErrMsg& error) { return Escaped(error.GetCode() + " " + error.GetMessage()); }

GStr PathLine(const GStr& path) { return "<p>" + Escaped(path) + "</p>\n"; }

}  // namespace

const char kBriefExceptionStatus[] = "500 Internal Server Error";

GStr BriefException(GErrMsg* error, const GStr& path) {
  GStr page = "<h1>Application Error!</h1>\n";
  if (error) page += "<p><strong>" + CodeAndTitle(*error) + "</strong></p>\n";
  return page + PathLine(path);
}

GStr BriefHttpPage(const GStr& status, GErrMsg& error, const GStr& path) {
  const GStr heading = Escaped(status);
  return GStr::Format("<!DOCTYPE html>\n<html><head><title>%s</title></head>\n<body>\n<h1>%s</h1>\n", heading.c_str(),
                      heading.c_str()) +
         "<p><strong>" + CodeAndTitle(error) + "</strong></p>\n" + PathLine(path) + "</body></html>";
}

GStr BriefErrorParagraph(const ZenItem& entry, const GStr& path) {
  // A member the entry lacks is found as null and replaced by a bracketed text, so the paragraph
  // keeps its form.
  const refptr<ZenItem> code = entry.FindMember("code");
  const refptr<ZenItem> title = entry.FindMember("error");
  return GStr::Format("<p><b>%s %s</b><br>\n%s</p>\n\n", Escaped(code ? code->GetString() : "[no code]").c_str(),
                      Escaped(title ? title->GetString() : "[no error]").c_str(), Escaped(path).c_str());
}

}  // namespace error_pages
