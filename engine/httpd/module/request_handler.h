// The handler of "SetHandler strovane": runs the request through the served
// extension on the worker thread httpd gave it.
#pragma once

#include "engine/httpd/module/httpd_api.h"

int HandleStrovaneRequest(request_rec* r);
