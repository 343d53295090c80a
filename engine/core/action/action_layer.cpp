/*
 * Installs the request layer first, then registers a factory that makes a new BuiltinAction on
 * each call.
 */
#include "engine/core/action/action_layer.h"

#include "engine/core/action/builtin_action.h"
#include "engine/core/global/action_factory.h"
#include "engine/core/request/request_layer.h"

namespace {

GAction* MakeAction(GGlobal&) { return new BuiltinAction(); }

}  // namespace

void InstallActionLayer() {
  InstallRequestLayer();
  InstallActionFactory(&MakeAction);
}
