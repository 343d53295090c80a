// The pages of the system-information area that the engine core draws;
// each writes its whole answer into the request. `rest` is the rest of the
// request path after "/sysinfo".
#pragma once

#include <string_view>

#include "engine/core/request/ghttp_request.h"

// The overview "System Information": settings, counters, load, links.
void DisplayGlobal(GHttpRequest& request, std::string_view rest);
// The threads of the engine; a POSTed "cancel" aborts one thread's request.
void DisplayThreads(GHttpRequest& request, std::string_view rest);
// The database contexts; a POSTed "flush" drops and remakes them.
void DisplayDatabases(GHttpRequest& request, std::string_view rest);
// The COM entities: this engine has no COM bridge.
void DisplayCOMCache(GHttpRequest& request, std::string_view rest);
// The object cache, or one object of it; a POSTed "flush" reloads.
void ViewCache(GHttpRequest& request, std::string_view rest);
// The log directory: listings, and a window of a log file.
void ViewLogFile(GHttpRequest& request, std::string_view rest);
// The restart page; a POSTed "confirm" restarts the engine or the process.
void ConfirmRestart(GHttpRequest& request, std::string_view rest);
