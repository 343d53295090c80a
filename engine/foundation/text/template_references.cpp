/*
 * Walks the text from one dollar sign to the next, adding the literal text before it and then a
 * piece for what follows, whose length the scanners measure. Nothing is expanded here, and an
 * unclosed bracket ends the walk with the rest as its last piece.
 */
#include "engine/foundation/text/template_references.h"

#include "engine/foundation/text/text_scanners.h"

namespace {

using Kind = TemplatePiece::Kind;

// Adjacent text is merged, so "a\$b" comes out as the one piece "a$b" although it is added in
// three parts.
void AddText(std::vector<TemplatePiece>& pieces, const char* begin, int length) {
  if (length <= 0) return;
  if (!pieces.empty() && pieces.back().kind == Kind::kText) {
    pieces.back().source.Append(begin, length);
  } else {
    pieces.push_back({Kind::kText, GStr(begin, length), GStr()});
  }
}

}  // namespace

std::vector<TemplatePiece> SplitTemplate(const GStr& text) {
  std::vector<TemplatePiece> pieces;
  const char* const all = text.c_str();
  int pos = 0;
  while (true) {
    const int dollar = text.Find('$', pos);
    if (dollar < 0) {
      AddText(pieces, all + pos, text.GetLength() - pos);
      return pieces;
    }
    if (dollar > 0 && all[dollar - 1] == '\\') {
      AddText(pieces, all + pos, dollar - 1 - pos);
      AddText(pieces, "$", 1);
      pos = dollar + 1;
      continue;
    }
    AddText(pieces, all + pos, dollar - pos);
    const char* rest = all + dollar + 1;
    if (*rest == '{' || *rest == '[') {
      const int close = FindClosing(rest);
      if (close <= 0) {
        pieces.push_back({Kind::kUnclosed, GStr(rest), GStr()});
        return pieces;
      }
      pieces.push_back({*rest == '{' ? Kind::kExpression : Kind::kVariable, GStr(rest, close + 1),
                        GStr(rest + 1, close - 1)});
      // The closing index counts from the bracket, one past the dollar: in "${ab}x" it is 3, so
      // the scan goes on at 5, the "x".
      pos = dollar + 2 + close;
      continue;
    }
    const int length = ScanReference(rest);
    if (length == 0) {
      pieces.push_back({Kind::kDropped, GStr("$"), GStr()});
    } else {
      pieces.push_back({Kind::kReference, GStr(rest, length), GStr(rest, length)});
    }
    pos = dollar + 1 + length;
  }
}

bool IsPlainName(const GStr& text) {
  return !text.IsEmpty() && ScanIdentifier(text.c_str(), true, false, false) == text.GetLength();
}
