// httpd's and APR's interface, for the module's files: httpd's headers need
// httpd.h before the others.
#pragma once

// clang-format off
#include "httpd.h"
#include "ap_mpm.h"
#include "apr_buckets.h"
#include "apr_network_io.h"
#include "apr_strings.h"
#include "apr_tables.h"
#include "http_config.h"
#include "http_core.h"
#include "http_log.h"
#include "http_protocol.h"
#include "http_request.h"
#include "http_ssl.h"
#include "util_filter.h"
// clang-format on
