// The texts of coded errors made through the expression language: a
// title or details template is expanded with ExpandVariables for the
// request, with the error's attributes as the variables of a scope "errmsg"
// pushed on the request's scope stack while it runs ($errmsg, ${location}).
// A request that has no variables gets the attribute-only expansion.
//
// Translated catalogue texts come with the application's catalogue of
// error texts; until then there are none.
#pragma once

#include "engine/foundation/errors/error_text_hooks.h"

class ExpressionErrorTexts final : public ErrorTextHooks {
 public:
  GStr Expand(RequestView& request, GErrMsg& error, const GStr& text) override;
  bool FindOverride(char letter, int number, RequestView* request, GStr& title, GStr& details) override;
};

// Installs one process-wide instance as the error text hooks (null: back
// to the default). Call at start-up.
void InstallExpressionErrorTexts(bool install);
