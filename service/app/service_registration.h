// The console commands "install" and "uninstall": registering the service
// with the service control manager and removing it again.
//
// Both throw their failures as GStr messages ("Could not open service
// manager: %s", "Could not register service: %s", "Could not delete service:
// %s"); what they print goes to the FILE given.
#pragma once

#include <cstdio>
#include <functional>

#include "engine/foundation/text/gstr.h"
#include "platform/service/service_manager.h"

// Registers `name` for automatic start with the command line
// `executable` running_as_service `name`, and says so on `out`.
void install_service(const GStr& name, const GStr& executable, platform::ServiceManager& manager,
                     FILE* out);

// The time between two looks at a stopping service.
inline constexpr int kStopPollIntervalMs = 500;

// Stops the service when it runs (a "." on `console` for every poll that finds
// it still stopping), then removes its registration. A service that is not
// registered is reported and left alone, and false returned. `sleep_ms`
// waits between polls.
bool uninstall_service(const GStr& name, platform::ServiceManager& manager, FILE* console,
                       const std::function<void(int ms)>& sleep_ms);
