// The action handler of the application. The built-in actions
// (engine/core/action) are built above the request layer and install their
// factory at start-up (InstallActionLayer); without one the application has
// no action handler and answers every path 404.
#pragma once

class GAction;
class GGlobal;

// A new action handler for `global`; the application object owns it.
using ActionFactory = GAction* (*)(GGlobal& global);

// Installs the factory (null: none).
void InstallActionFactory(ActionFactory factory);
ActionFactory InstalledActionFactory();
