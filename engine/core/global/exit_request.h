// How the engine asks its host to end the process in order: the host
// installs a hook (Kestro sets its stop event and leaves with a non-zero
// code, so that its service manager starts it again); an operator's "exit"
// on the restart page calls it.
#pragma once

#include <functional>

// Installs the host's hook; an empty one removes it.
void InstallExitRequestHook(std::function<void()> hook);
// Calls the hook; false when none is installed.
bool RequestProcessExit();
