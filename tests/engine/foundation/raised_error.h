// What an engine call raised, for tests of errors.
//
//   refptr<GErrMsg> error = RaisedError([&] { GetTempDir(nullptr, {}); });
//   EXPECT_EQ(error->GetCode(), "R013");
//   EXPECT_EQ(AttributeText(error, "func"), "GetTempDir");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"

// The error of the GFatalExc that `call` raises; null (and a test failure)
// when it raises nothing or an exception without an error.
template <class Call>
refptr<GErrMsg> RaisedError(Call&& call) {
  try {
    call();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> exception(raised);
    exception->Uncount();
    EXPECT_TRUE(exception->GetError()) << "an exception without an error";
    return exception->GetError();
  }
  ADD_FAILURE() << "nothing was raised";
  return nullptr;
}

// The text of an error's attribute; "<absent>" when it has none of that name.
inline std::string AttributeText(const refptr<GErrMsg>& error, const char* name) {
  const ErrorAttribute* attribute = error ? error->Attributes().Find(name) : nullptr;
  return attribute != nullptr ? attribute->text.str() : "<absent>";
}
