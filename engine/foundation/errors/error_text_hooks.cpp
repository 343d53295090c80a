/*
 * Keeps one process-wide pointer to the object that makes error texts, starting at a built-in
 * fallback. The fallback has no translations and expands templates with ExpandAttributesOnly,
 * which splits a template into pieces and substitutes only those that name an attribute.
 */
#include "engine/foundation/errors/error_text_hooks.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/template_references.h"

namespace {

class AttributeOnlyTexts final : public ErrorTextHooks {
 public:
  GStr Expand(RequestView&, GErrMsg& error, const GStr& text) override {
    return ExpandAttributesOnly(text, error.Attributes());
  }
  bool FindOverride(char, int, RequestView*, GStr&, GStr&) override { return false; }
};

AttributeOnlyTexts default_texts;
ErrorTextHooks* installed = &default_texts;

}  // namespace

ErrorTextHooks& ErrorTexts() { return *installed; }

// Stores the bare pointer without taking ownership, so the hooks must outlive every later use
// through ErrorTexts().
void InstallErrorTextHooks(ErrorTextHooks* hooks) { installed = hooks ? hooks : &default_texts; }

GStr ExpandAttributesOnly(const GStr& text, const ErrorAttributes& attributes) {
  GStr out;
  for (const TemplatePiece& piece : SplitTemplate(text)) {
    switch (piece.kind) {
      case TemplatePiece::Kind::kText:
        out += piece.source;
        break;
      case TemplatePiece::Kind::kDropped:
        break;
      case TemplatePiece::Kind::kReference:
      case TemplatePiece::Kind::kExpression:
      case TemplatePiece::Kind::kVariable: {
        GStr name = piece.inner;
        name.Trim();
        // An inner text " location " is trimmed and gives that attribute's text; anything
        // unmatched gets back its "$", which piece.source lacks.
        const ErrorAttribute* attribute = IsPlainName(name) ? attributes.Find(name) : nullptr;
        out += attribute ? attribute->text : "$" + piece.source;
        break;
      }
      case TemplatePiece::Kind::kUnclosed:
        out += "$" + piece.source;
        break;
    }
  }
  return out;
}
