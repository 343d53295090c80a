// holder '=' right, and the increments and decrements that store through it.
#include <algorithm>
#include <memory>

#include "engine/foundation/text/text_scanners.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/access/access_support.h"
#include "engine/values/scopes/scope_stack.h"

namespace zenop {
namespace {

constexpr const char* kTemporaryObjectRefused =
    "Cannot perform assignment, because the left side expression contains\n"
    "an intermediate object that no longer is available! Please assign the\n"
    "intermediate object to a variable and use that on the left side instead.";

// The letters the expression scanner takes in names besides A-Z and a-z.
constexpr std::string_view kScannerLetters = "\xC4\xC5\xD6\xE4\xE5\xF6";  // Ä Å Ö ä å ö

// A variable name with optional scope prefix and member path, as names are
// scanned in expressions: the scanner's letters count as letters, so a
// variable that reads can also be assigned.
bool IsVariableName(const GStr& name) {
  // Most names are one plain word: letters, digits and '_' after a letter or
  // '_'. Those pass without the copy below (the scan would take them whole).
  const std::string_view view = name.view();
  const auto is_letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || kScannerLetters.find(c) != std::string_view::npos;
  };
  if (!view.empty() && is_letter(view.front()) &&
      std::all_of(view.begin(), view.end(), [&](char c) { return is_letter(c) || (c >= '0' && c <= '9'); })) {
    return true;
  }
  std::string text = name.str();
  std::replace_if(
      text.begin(), text.end(), [](char c) { return kScannerLetters.find(c) != std::string_view::npos; }, 'a');
  return ScanIdentifier(text.c_str(), true, true, true) == static_cast<int>(text.size());
}

bool IsTemporaryObject(const GStr& name) { return name.view().starts_with(kTemporaryObjectName); }

}  // namespace

ZenItem& Assign(ZenItem& holder, const ZenItem& right) {
  if (!holder.HasName()) {
    holder.SetErrorMessage(GStr("Cannot assign to non-variable ") + holder.GetTypeName());
    return holder;
  }
  if (IsTemporaryObject(holder.GetName())) {
    holder.SetErrorMessage(kTemporaryObjectRefused);
    return holder;
  }
  const int start = holder.GetSourceStart();
  const int line = GetSourceLine(holder);
  const int end = right.GetSourceEnd();
  if (&right != &holder) ReplaceValue(holder, right.GetValue());
  holder.SetSource(start, end, line);

  ValuesRequest* const request = CurrentRequest();
  if (!request) {
    holder.SetErrorMessage("Assignment failed - no active request found");
    return holder;
  }
  if (!IsVariableName(holder.GetName())) {
    holder.SetErrorMessage(
        GStr::Format("Assignment to '%s' is not a valid variable name!", holder.GetName().c_str()));
    return holder;
  }
  // A holder of its own, so that later in-place changes of this one never
  // reach the variable.
  const refptr<ZenItem> stored = new ZenItem(holder);
  if (!request->GetScopeStack().SetVariable(holder.GetName(), stored.get(), false)) {
    holder.SetErrorMessage("Assignment failed - scope is not modifiable");
  }
  return holder;
}

ZenItem& IncDec(ZenItem& holder, int step) {
  if (holder.GetValue() && !holder.HasName()) {
    holder.SetErrorMessage(step > 0 ? "Cannot increment a constant" : "Cannot decrement a constant");
    return holder;
  }
  const SourceSpan span = SpanOf(holder);
  switch (holder.GetType()) {
    case ZEN_UNDEF: {
      const refptr<ZenItemData> number = new ZenItemData(static_cast<double>(step), 0);
      ReplaceValue(holder, number.get());
      break;
    }
    case ZEN_NUMBER:
      holder.MakeWritable();
      holder.GetValue()->SetNumber(holder.GetNumber() + step, holder.GetValue()->GetPrecision());
      break;
    case ZEN_DATETIME: {
      holder.MakeWritable();
      auto date = std::make_unique<GDateTime>();
      date->SetDouble(holder.GetNumber() + step, 0);
      holder.GetValue()->SetDateTime(date.release());
      break;
    }
    default:
      holder.SetErrorMessage(
          GStr::Format("Cannot %srement %.64s", step > 0 ? "inc" : "dec", holder.GetTypeName()));
      return holder;
  }
  WriteSpan(holder, span);
  return Assign(holder, holder);
}

}  // namespace zenop
