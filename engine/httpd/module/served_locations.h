// The <Location> prefixes whose section hands requests to the module
// ("SetHandler strovane" inside it, at any depth), read from the parsed
// configuration once it is complete, for every child made after it.
//
// A request's script name is the longest of them its path begins with (see
// script_path.h). Regular-expression sections (<LocationMatch>, "<Location
// ~ ...>") name no prefix, nor does a handler set outside a <Location>:
// their requests have the script name "".
#pragma once

#include <string>
#include <vector>

#include "engine/httpd/module/httpd_api.h"

// post_config: collects the prefixes from httpd's configuration tree.
int CollectServedLocations(apr_pool_t* pconf, apr_pool_t* plog, apr_pool_t* ptemp, server_rec* server);

const std::vector<std::string>& ServedLocations();
