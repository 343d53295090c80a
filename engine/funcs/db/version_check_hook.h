// A pause point for tests: called by db_update_record between reading the
// row's version and sending its UPDATE, so that a test can let another
// request change the row there. None is set in service.
#pragma once

#include <functional>

namespace dbfuncs {

void SetVersionCheckedHook(std::function<void()> hook);
void RunVersionCheckedHook();

}  // namespace dbfuncs
