/*
 * Walks httpd's parsed configuration tree and keeps the prefixes of the sections that set this
 * module's handler. CollectServedLocations fills one process-wide vector and ServedLocations hands
 * it out by reference, so collecting again changes what earlier callers see.
 */
#include "engine/httpd/module/served_locations.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "engine/httpd/module/httpd_api.h"

namespace {

std::vector<std::string> served_locations;

// The first word of a directive's arguments, unquoted; "" when there is none.
std::string FirstWord(apr_pool_t* pool, const char* args) {
  if (args == nullptr) return "";
  // Cutting off the ">" writes into the text, so it works on a copy and leaves the tree untouched.
  char* text = apr_pstrdup(pool, args);
  // A section's arguments end in its ">".
  if (char* close = std::strrchr(text, '>')) *close = '\0';
  const char* cursor = text;
  return ap_getword_conf(pool, &cursor);
}

bool SetsOurHandler(apr_pool_t* pool, const ap_directive_t* node) {
  for (; node != nullptr; node = node->next) {
    if (strcasecmp(node->directive, "SetHandler") == 0 && strcasecmp(FirstWord(pool, node->args).c_str(), "strovane") == 0) {
      return true;
    }
    if (SetsOurHandler(pool, node->first_child)) return true;
  }
  return false;
}

void Collect(apr_pool_t* pool, const ap_directive_t* node) {
  for (; node != nullptr; node = node->next) {
    if (strcasecmp(node->directive, "<Location") == 0) {
      const std::string prefix = FirstWord(pool, node->args);
      if (!prefix.empty() && prefix != "~" && SetsOurHandler(pool, node->first_child)) {
        served_locations.push_back(prefix);
      }
      continue;
    }
    Collect(pool, node->first_child);
  }
}

}  // namespace

int CollectServedLocations(apr_pool_t*, apr_pool_t*, apr_pool_t* ptemp, server_rec*) {
  // httpd runs this hook more than once, at start and on restarts; without clearing, the prefixes
  // would pile up.
  served_locations.clear();
  Collect(ptemp, ap_conftree);
  return OK;
}

const std::vector<std::string>& ServedLocations() { return served_locations; }
