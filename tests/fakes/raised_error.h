// Runs code that must raise an engine exception and hands the test what was
// raised, owned, or null when nothing was.
//
//   std::unique_ptr<GFatalExc> raised = CatchRaised([&] { buffer.CommitWrite(5); });
//   ASSERT_NE(raised, nullptr);
//   EXPECT_EQ(RaisedAttr(*raised, "expr"), "node->data!=NULL");
#pragma once

#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"

template <class Action>
std::unique_ptr<GFatalExc> CatchRaised(Action&& action) {
  try {
    action();
  } catch (GFatalExc* raised) {
    return std::unique_ptr<GFatalExc>(raised);
  }
  return nullptr;
}

// The text of one attribute of the raised error; "(none)" when it is missing.
inline std::string RaisedAttr(const GFatalExc& raised, const char* name) {
  const ErrorAttribute* attribute = raised.GetError()->Attributes().Find(name);
  return attribute != nullptr ? attribute->text.str() : "(none)";
}
