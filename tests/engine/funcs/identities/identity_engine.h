// The identity functions in the whole engine of an instance of its own on
// a database of the test (database_engine.h).
#pragma once

#include "tests/engine/funcs/database_engine.h"

class IdentityEngine : public DatabaseEngine {
 protected:
  IdentityEngine() : DatabaseEngine("identfuncs") {}
};
