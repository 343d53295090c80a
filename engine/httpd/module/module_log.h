// httpd's error log for the module's own files (APLOG_MARK names the module).
#pragma once

#include "engine/httpd/module/httpd_api.h"

extern "C" module AP_MODULE_DECLARE_DATA strovane_module;
APLOG_USE_MODULE(strovane);
