// zonchange: the body when a variable's value changed since the last pass
// (group headers in listings), else its zelse children.
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/text/cp1252_chars.h"
#include "engine/pages/tags/conditional/conditional_tags.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/scopes/gscope.h"

namespace {

constexpr int kNoQuoting = 0;
constexpr int kAnyType = -1;

}  // namespace

void ZOnChange::SetAttribute(const GStr& name, const GStr& value) {
  // Past ZIf, whose cond is no attribute of zonchange.
  if (!SetFieldByName(name, value, kUseScope, kFieldCount)) ZTag::SetAttribute(name, value);
}

void ZOnChange::Check() {
  if (Field(kName).IsEmpty()) ThrowTagError("required attribute 'name' missing");
}

void ZOnChange::GenerateOutput(GHttpRequest& request) {
  const GStr scope_name = ExpandText(request, Field(kUseScope), kNoQuoting, false);
  const GStr variable = ExpandText(request, Field(kName), kNoQuoting, false);
  ZenItem value = EvalAttribute(request, Field(kValue), kAnyType);
  GScope* scope = request.FindScope(cp1252::Lower(scope_name.view()).c_str(), nullptr);
  if (!scope) ThrowTagError(GStr::Format("Cannot find scope '%.128s' to use", scope_name.c_str()));
  GenerateBranch(request, scope->UpdateVariable(variable.c_str(), &value, true));
}
