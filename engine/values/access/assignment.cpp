// holder '=' right, and the increments and decrements that store through it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "engine/foundation/text/cp1252_chars.h"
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

// What a character may be in a name that is one plain word.
enum : uint8_t { kLetter = 1, kDigit = 2 };

constexpr std::array<uint8_t, 256> MakeWordClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  classes['_'] = kLetter;
  for (const char c : kScannerLetters) classes[static_cast<unsigned char>(c)] = kLetter;
  return classes;
}

constexpr std::array<uint8_t, 256> kWordClasses = MakeWordClasses();

enum class NameKind : uint8_t { kLowerWord, kOtherName, kNoName };

// Whether the holder's name is a variable name with optional scope prefix
// and member path, as names are scanned in expressions (the scanner's
// letters count as letters, so a variable that reads can also be
// assigned), and whether it is one word in lower case, which the innermost
// scope takes as it is.
// One plain word: letters, digits and '_' after a letter or '_'.
bool IsWord(std::string_view view) {
  bool word = !view.empty() && (kWordClasses[static_cast<unsigned char>(view.front())] & kLetter) != 0;
  for (size_t i = 0; word && i < view.size(); ++i) word = kWordClasses[static_cast<unsigned char>(view[i])] != 0;
  return word;
}

NameKind KindOf(const GStr& name) {
  // Most names are one plain word; those pass in one scan, without the copy
  // below (the scanner would take them whole).
  const std::string_view view = name.view();
  if (IsWord(view)) return cp1252::HasUpper(view) ? NameKind::kOtherName : NameKind::kLowerWord;
  std::string text = name.str();
  std::replace_if(
      text.begin(), text.end(), [](char c) { return kScannerLetters.find(c) != std::string_view::npos; }, 'a');
  return ScanIdentifier(text.c_str(), true, true, true) == static_cast<int>(text.size()) ? NameKind::kOtherName
                                                                                         : NameKind::kNoName;
}

bool IsTemporaryObject(const GStr& name) { return name.view().starts_with(kTemporaryObjectName); }

}  // namespace

bool IsLowerWord(const GStr& name) { return IsWord(name.view()) && !cp1252::HasUpper(name.view()); }

ZenItem& Assign(ZenItem& holder, const ZenItem& right, VariableSlot* slot) {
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
  const NameKind kind = KindOf(holder.GetName());
  if (kind == NameKind::kNoName) {
    holder.SetErrorMessage(
        GStr::Format("Assignment to '%s' is not a valid variable name!", holder.GetName().c_str()));
    return holder;
  }
  // The scopes store the holder's value, never the holder itself, so later
  // in-place changes of this one do not reach the variable.
  ScopeStack& stack = request->GetScopeStack();
  const bool stored = kind == NameKind::kLowerWord ? stack.SetWord(holder.GetName(), holder, slot)
                                                   : stack.SetVariable(holder.GetName(), &holder, false);
  if (!stored) holder.SetErrorMessage("Assignment failed - scope is not modifiable");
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
