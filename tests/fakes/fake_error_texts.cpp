/*
 * Fills in error templates and finds translated texts from tables a test sets up. Expand joins the
 * template's pieces in order, taking plain names from the error and other expressions from the
 * table.
 */
#include "tests/fakes/fake_error_texts.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/template_references.h"

GStr FakeErrorTexts::Expand(RequestView&, GErrMsg& error, const GStr& text) {
  ++expansions;
  GStr out;
  for (const TemplatePiece& piece : SplitTemplate(text)) {
    if (piece.kind == TemplatePiece::Kind::kText) {
      out += piece.source;
      continue;
    }
    if (piece.kind == TemplatePiece::Kind::kDropped) continue;
    GStr inner = piece.inner;
    inner.Trim();
    // A name the error lacks expands to nothing, while an expression missing from the table
    // throws.
    if (IsPlainName(inner)) {
      const ErrorAttribute* attribute = error.Attributes().Find(inner);
      out += attribute ? attribute->text : GStr();
      continue;
    }
    auto found = expressions.find(inner.str());
    if (found == expressions.end()) {
      refptr<GErrMsg> failure = new GErrMsg('S', 4);
      failure->SetAttr("errmsg", "no value for " + inner, true);
      throw new GFuncExc(failure);
    }
    out += found->second;
  }
  return out;
}

bool FakeErrorTexts::FindOverride(char letter, int number, RequestView* request, GStr& title, GStr& details) {
  const GStr language = request ? request->GetLanguage() : GStr();
  // Letter 'W', number 1 and language "de" give "W001.de"; without a request the language part is
  // empty.
  auto found = translations.find(GStr::Format("%c%03d.%s", letter, number, language.c_str()).str());
  if (found == translations.end()) return false;
  title = found->second.first;
  details = found->second.second;
  return true;
}
