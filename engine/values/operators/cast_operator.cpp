// The cast '(' word ')' operand: conversions, output encodings and the
// strictness markers.
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {
namespace {

// What a conversion word does after ZenItem::Cast.
enum class Trim { kNothing, kToInteger, kDateOnly, kTimeOnly };

// The type is handed to ZenItem::Cast first, and the trim then narrows what the cast produced.
struct ConversionWord {
  const char* word;
  int type;
  Trim trim;
};

// Words may share a type and differ only in their trim, as "num" and "int" do.
constexpr ConversionWord kConversions[] = {
    {"bool", ZEN_BOOL, Trim::kNothing},       {"num", ZEN_NUMBER, Trim::kNothing},
    {"number", ZEN_NUMBER, Trim::kNothing},   {"int", ZEN_NUMBER, Trim::kToInteger},
    {"date", ZEN_DATETIME, Trim::kDateOnly},  {"time", ZEN_DATETIME, Trim::kTimeOnly},
    {"datetime", ZEN_DATETIME, Trim::kNothing}, {"string", ZEN_STRING, Trim::kNothing},
    {"list", ZEN_LIST, Trim::kNothing},       {"binary", ZEN_BINARY, Trim::kNothing},
    {"hash", ZEN_HASH, Trim::kNothing},       {"regex", ZEN_REGEXP, Trim::kNothing},
    {"regexp", ZEN_REGEXP, Trim::kNothing},
};

// The markers of strict and lenient variable access; the scanner acts on
// them, the cast only checks that they apply to a variable.
constexpr const char* kStrictnessWords[] = {"strict", "nostrict", "nonstrict", "notstrict"};

// Linear search that ignores case, so "INT" finds the entry "int". The pointer leads into the
// constant table and stays valid; null means the word is no conversion.
const ConversionWord* FindConversion(const char* word) {
  for (const ConversionWord& conversion : kConversions) {
    if (cp1252::EqualNoCase(word, conversion.word)) return &conversion;
  }
  return nullptr;
}

bool IsStrictnessWord(const char* word) {
  for (const char* strictness : kStrictnessWords) {
    if (cp1252::EqualNoCase(word, strictness)) return true;
  }
  return false;
}

// Expects the result to hold the operand already. The span is read before the cast so that it can
// be put back after a trim has set a new value; a plain conversion returns early with the span as
// Cast left it.
void Convert(ZenItem& result, const ConversionWord& conversion) {
  const SourceSpan span = SpanOf(result);
  result.Cast(conversion.type);
  switch (conversion.trim) {
    case Trim::kNothing: return;
    case Trim::kToInteger: result.SetNumber(result.GetInt(), 0); break;
    case Trim::kDateOnly:
    case Trim::kTimeOnly: {
      // Works on a copy, because the result can still share its value with the operand, which must
      // not change.
      GDateTime date = *result.GetDateTime();
      if (conversion.trim == Trim::kDateOnly) {
        date.SetSeconds(-1);
        date.SetMicroseconds(-1);
      } else {
        date.SetDayNumber(0);
      }
      result.SetDateTimeCopy(date);
      break;
    }
  }
  WriteSpan(result, span);
}

}  // namespace

ZenItem& CastTo(ZenItem& result, const ZenItem& operand, const char* word) {
  HoldOperand(result, operand);
  if (!word) word = "";
  // The first match decides: conversions, then strictness words, then encodings, where a negative
  // number means an unknown name.
  if (const ConversionWord* conversion = FindConversion(word)) {
    Convert(result, *conversion);
  } else if (IsStrictnessWord(word)) {
    // HoldOperand has brought the operand's name along, so HasName tells whether the operand was a
    // variable. If it was, the result stays as held.
    if (!result.HasName()) result.SetErrorMessage(GStr::Format("%s-casting is only allowed for variables", word));
  } else if (const int encoding = ZenEncodingFromName(word); encoding >= 0) {
    result.Encode(encoding);
  } else {
    result.SetErrorMessage(GStr::Format("Cannot cast to unknown type '%.64s'", word));
  }
  return result;
}

}  // namespace zenop
