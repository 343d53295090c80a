// ErrorTextHooks: how the texts of a coded error are made.
//
// The template expander of the page language and the application's catalogue
// of translated error texts implement it. Until then the default expands only
// references to the error's own attributes ("$name", "${name}", "$[name]"),
// leaves every other reference as written, and has no translated texts.
#pragma once

#include "engine/foundation/errors/error_attributes.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/hooks/request_view.h"

class GErrMsg;

class ErrorTextHooks {
 public:
  virtual ~ErrorTextHooks() = default;
  // Expands a title or details template for the request, with the error's
  // attributes visible as variables. A failure raises an engine exception
  // (GFatalExc*), which the error catches.
  virtual GStr Expand(RequestView& request, GErrMsg& error, const GStr& text) = 0;
  // The translated title and details of a code in the request's language
  // (`request` may be null: the default language); false when there is none.
  virtual bool FindOverride(char letter, int number, RequestView* request, GStr& title, GStr& details) = 0;
};

ErrorTextHooks& ErrorTexts();
// Installs the hooks (null: back to the default). Call at start-up.
void InstallErrorTextHooks(ErrorTextHooks* hooks);

// The default expansion: attribute references replaced by their text.
GStr ExpandAttributesOnly(const GStr& text, const ErrorAttributes& attributes);
