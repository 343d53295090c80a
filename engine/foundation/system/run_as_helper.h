// The "run as" account for the helper threads of the bounded calls.
//
// The engine may act as another account for file access. A helper thread
// takes that account itself, whatever the thread that started it does; the
// account is copied when the call starts, so the helper never reaches back
// into the application object, which may be gone by the time it runs.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/foundation/hooks/application_hooks.h"

// The application's "run as" account now; none without an application or
// without the setting.
std::optional<RunAsCredentials> CurrentRunAs();

// Has the calling thread act as `run_as` when one is given. Returns 0 or the
// Win32 error (1314 when the process may not change its ids).
uint32_t ImpersonateRunAs(const std::optional<RunAsCredentials>& run_as);
