#include "tests/fakes/fake_tracer.h"

void FakeTracer::EnterScope(const char* name, const GStr& arguments) {
  ++depth;
  scopes.push_back(GStr(name) + "(" + arguments + ")");
}
