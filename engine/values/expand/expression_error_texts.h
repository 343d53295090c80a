// The texts of coded errors made through the expression language: a
// title or details template is expanded with ExpandVariables for the
// request, with the error's attributes as the variables of a scope "errmsg"
// pushed on the request's scope stack while it runs ($errmsg, ${location}).
// A request that has no variables gets the attribute-only expansion.
//
// The application's own texts of a code (its catalogue of error texts,
// which lives above the values) come through a lookup the application
// installs; without one the built-in texts stay.
#pragma once

#include <atomic>

#include "engine/foundation/errors/error_text_hooks.h"

// The application's title and details templates of a code for `request`
// (null: the calling thread's); false when it has none.
using ErrorTextLookup = bool (*)(char letter, int number, RequestView* request, GStr& title, GStr& details);

class ExpressionErrorTexts final : public ErrorTextHooks {
 public:
  // The application's lookup from now on (null: none).
  void SetLookup(ErrorTextLookup lookup) { lookup_.store(lookup); }

  GStr Expand(RequestView& request, GErrMsg& error, const GStr& text) override;
  bool FindOverride(char letter, int number, RequestView* request, GStr& title, GStr& details) override;

 private:
  std::atomic<ErrorTextLookup> lookup_{nullptr};
};

// Installs one process-wide instance with `lookup` (null: none) as the
// error text hooks, or the default hooks again. Call at start-up.
void InstallExpressionErrorTexts(bool install, ErrorTextLookup lookup = nullptr);
