// The request objects of the application. The request layer
// (engine/core/request) is built above the application object and installs
// its factory at start-up (InstallRequestLayer); without one the
// application has no request layer and answers every request with 500.
#pragma once

#include "common/refptr.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/thread/thread_request.h"

class GThread;

// A new request for `ecb` (null: the thread's request without control
// block), served by `thread`.
using RequestFactory = refptr<ThreadRequest> (*)(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread);

// Installs the factory (null: none).
void InstallRequestFactory(RequestFactory factory);
RequestFactory InstalledRequestFactory();
