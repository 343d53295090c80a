// zassert: a condition that must hold; a failure is an error that stops the
// page or a warning that is only reported.
#include <array>
#include <string_view>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/tags/blocks/block_tags.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;

enum class Severity { kError, kWarning, kInvalid };

// Exact words only: "Error" is refused, so that a typo is seen at once.
Severity SeverityOf(std::string_view text) {
  // The digits are alternative spellings of the words. A text that equals no entry, an empty one
  // included, ends as kInvalid, which the caller turns into a tag error.
  constexpr std::array<std::string_view, 3> kErrors = {"error", "err", "3"};
  constexpr std::array<std::string_view, 3> kWarnings = {"warning", "warn", "2"};
  for (std::string_view word : kErrors) {
    if (text == word) return Severity::kError;
  }
  for (std::string_view word : kWarnings) {
    if (text == word) return Severity::kWarning;
  }
  return Severity::kInvalid;
}

}  // namespace

// The long spellings are mapped first, as they are not field names: "condition" and "cond" fill
// the same field. A name that is no field of this tag goes on to the base class.
void ZAssert::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "condition")) {
    SetField(kCond, value);
  } else if (IsNamed(name, "message")) {
    SetField(kMsg, value);
  } else if (!SetFieldByName(name, value, kCond, kFieldCount)) {
    ZTag::SetAttribute(name, value);
  }
}

void ZAssert::Check() {
  // Looks at the written text, not its value: a condition that evaluates to false passes here and
  // fails in GenerateOutput.
  if (Field(kCond).IsEmpty()) ThrowTagError("required attribute 'cond' is missing");
}

void ZAssert::GenerateOutput(GHttpRequest& request) {
  // Severity and message are expanded after a failure, so a misspelt severity stays unnoticed as
  // long as the condition holds.
  if (EvalBool(request, Field(kCond))) return;
  const GStr severity_text = ExpandText(request, Field(kSeverity), kNoQuoting, false);
  const Severity severity = SeverityOf(severity_text.view());
  if (severity == Severity::kInvalid) {
    ThrowTagError(GStr::Format("severity='%s' is not valid! Must be either 'error' or 'warning'",
                               severity_text.c_str()));
  }
  const bool is_error = severity == Severity::kError;
  // "err" gives Z002 and "warn" gives Z005.
  refptr<GErrMsg> record = new GErrMsg('Z', is_error ? 2 : 5);
  // The record carries either the message or the condition with its place, not both.
  if (!Field(kMsg).IsEmpty()) {
    record->SetAttr("msg", ExpandText(request, Field(kMsg), kNoQuoting, false).c_str());
  } else {
    record->SetAttr("cond", Field(kCond).c_str());
    record->SetAttr("file", GetTree().GetModelName().c_str());
    record->SetAttrNumber("line", GetBeginLine());
  }

  if (!GetChildren().empty() || !GetText().IsEmpty()) {
    // Named with its class on purpose: an unqualified call would enter this method again.
    GPagePart::GenerateOutput(request);
    // The body is written before the failure is reported, and the abort comes last, so that both
    // happen before the request ends.
    request.HandleError(record, this);
    if (is_error) request.Abort(false, false);
    return;
  }
  // Not passed to HandleError here, unlike the other failures: the exception carries the record up
  // to whoever catches it.
  if (is_error) throw new GFatalExc(record.get());
  request.HandleError(record, this);
}
