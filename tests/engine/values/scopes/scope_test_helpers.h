// Small helpers of the scope tests: raised errors by code and attribute.
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"

// What an action raised: its code ("" when nothing was) and attributes.
struct Raised {
  std::string code;
  std::unique_ptr<GFatalExc> exception;

  std::string Attr(const char* name) const {
    const ErrorAttribute* attribute = exception ? exception->GetError()->Attributes().Find(name) : nullptr;
    return attribute ? attribute->text.str() : "(none)";
  }
};

template <class Action>
Raised RaisedBy(Action&& action) {
  try {
    action();
  } catch (GFatalExc* raised) {
    Raised result{raised->GetError()->GetCode().str(), std::unique_ptr<GFatalExc>(raised)};
    return result;
  }
  return {};
}
