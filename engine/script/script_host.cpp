/*
 * Registers the JScript engine with the heap's default memory cap and installs the maker that
 * hands each caller a new GScriptRequest to own.
 */
#include "engine/script/script_host.h"

#include <memory>

#include "engine/script/gscript_request.h"
#include "platform/jscript/jscript_engine.h"
#include "platform/jscript/script_heap.h"

namespace {

std::unique_ptr<RequestScriptObject> MakeScriptRequest(GHttpRequest& request) {
  return std::make_unique<GScriptRequest>(request);
}

}  // namespace

void InstallScriptHost() {
  RegisterJScriptEngine(ScriptHeap::kDefaultMemoryCap);
  InstallScriptObjectMaker(MakeScriptRequest);
}
