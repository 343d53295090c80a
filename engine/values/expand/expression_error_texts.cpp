/*
 * Expands the templates of error texts as expressions and passes requests for replacement texts to
 * an installed lookup. Expand copies the error's attributes into a temporary scope, pushes it on
 * the request's stack and runs ExpandVariables. One static instance serves all threads, while the
 * nesting depth is counted per thread.
 */
#include "engine/values/expand/expression_error_texts.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/model/error_values.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// A template that fails makes a nested error, whose own template may fail
// again: past this depth of expansions inside expansions, only attributes
// are expanded, so that the chain ends.
constexpr int kMostNestedExpansions = 4;

thread_local int expansion_depth = 0;

}  // namespace

GStr ExpressionErrorTexts::Expand(RequestView& request, GErrMsg& error, const GStr& text) {
  auto* values = dynamic_cast<ValuesRequest*>(&request);
  // Depths 0 to 3 expand fully; an expansion started inside four others gets attributes only.
  if (!values || expansion_depth >= kMostNestedExpansions) return ExpandAttributesOnly(text, error.Attributes());
  // Counted by a destructor so that the depth also drops when ExpandVariables raises.
  struct Depth {
    Depth() { ++expansion_depth; }
    ~Depth() { --expansion_depth; }
  } depth;
  const refptr<GScope> attributes = new GScope("errmsg");
  for (const ErrorAttribute& attribute : error.Attributes().All()) {
    const refptr<ZenItem> value = AttributeItem(attribute);
    attributes->SetVariable(GStr(attribute.name).MakeLower().c_str(), value.get(), true);
  }
  GScopeGuard pushed(values->GetScopeStack(), attributes.get());
  return ExpandVariables(*values, text);
}

bool ExpressionErrorTexts::FindOverride(char letter, int number, RequestView* request, GStr& title, GStr& details) {
  // Loaded once, so the pointer tested is the one called even if SetLookup runs in between.
  const ErrorTextLookup lookup = lookup_.load();
  return lookup && lookup(letter, number, request, title, details);
}

void InstallExpressionErrorTexts(bool install, ErrorTextLookup lookup) {
  static ExpressionErrorTexts texts;
  // Set before the hooks are installed, so the first call through them already finds the lookup.
  texts.SetLookup(install ? lookup : nullptr);
  InstallErrorTextHooks(install ? &texts : nullptr);
}
