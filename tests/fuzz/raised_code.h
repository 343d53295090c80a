// Runs a piece of engine code that may raise, as the fuzz targets do: the
// code of the error raised ("" when none), the exception deleted.
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"

template <class Run>
std::string CodeRaisedBy(Run&& run) {
  try {
    run();
  } catch (GFatalExc* raised) {
    const std::unique_ptr<GFatalExc> owned(raised);
    return owned->GetError()->GetCode().str();
  }
  return std::string();
}
