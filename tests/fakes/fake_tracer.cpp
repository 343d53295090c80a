#include "tests/fakes/fake_tracer.h"

void FakeTracer::EnterScope(const char* name, const GStr& arguments) {
  std::lock_guard<std::mutex> hold(lock_);
  ++depth;
  scopes.push_back(GStr(name) + "(" + arguments + ")");
}
