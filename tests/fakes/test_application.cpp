/*
 * Builds the foundation's error messages and throws them as pointers to GFatalExc, which a handler
 * has to catch as pointers, and looks up parameters in the map that the test fills.
 */
#include "tests/fakes/test_application.h"

#include <utility>

#include "engine/foundation/errors/gfatalexc.h"

TestApplication::TestApplication(GStr log_directory, GStr error_pattern, GStr request_pattern)
    : log_directory(std::move(log_directory)),
      error_pattern(std::move(error_pattern)),
      request_pattern(std::move(request_pattern)) {}

void TestApplication::ThrowMutexTimeout(const char* location) {
  refptr<GErrMsg> error = new GErrMsg('W', 2, nullptr, location);
  error->SetAttr("threadinfo", "", true);
  throw new GFatalExc(error, true);
}

void TestApplication::ThrowInvalidDataFile(const char* detail) {
  refptr<GErrMsg> error = new GErrMsg('C', 5);
  error->SetAttr("file", data_file, true);
  if (detail) error->AddDebugInfo(detail);
  throw new GFatalExc(error, true);
}

bool TestApplication::GetParameter(const char* name, GStr& value) {
  if (parameters_unreadable) throw new GFatalExc(new GErrMsg('D', 1), false);
  auto found = parameters.find(name);
  // An unknown name leaves `value` untouched, so a default the caller put there survives.
  if (found == parameters.end()) return false;
  value = GStr(found->second.c_str());
  return true;
}
