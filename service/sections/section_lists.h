// The service's two lists of sections: the active ones, served by the main
// loop, and the volume templates that wait for a drive. New sections go to
// the head of their list, so the list order is the reverse of the loading
// order; a pass serves sections in list order.
#pragma once

#include <list>
#include <memory>

#include "engine/foundation/text/gstr.h"
#include "service/sections/section.h"

struct GSectionLists {
  std::list<std::unique_ptr<GSection>> active;
  std::list<std::unique_ptr<GSection>> volume;
};

// Loads the section `name` from its values and links it at the head of the
// list it belongs to. A section that fails to load (thrown GStr) is in no list.
GSection& load_section(GSectionLists& lists, const GSectionValues& values, const GStr& key_path,
                       const GStr& name, const char* drive_root = nullptr);

// The application name that the internal URLs of the active sections name,
// "" when no active section is internal. Names are compared without regard to
// case; differing names throw "All internal URLs *must* use the same
// application name!".
GStr get_internal_app(const GSectionLists& lists);

// True when an active section or a volume template delivers to an internal URL.
bool any_internal_section(const GSectionLists& lists);

// Refuses a "udp://<section>" URL that names no section of either list
// (without regard to case): throws "Error: UDP procotol references unknown
// section '%s'", which stops the start-up; left to run time, each of the
// section's files would fail at every pass.
void check_udp_destinations(const GSectionLists& lists);

// Deletes every section of both lists (closing their watches and sockets).
void delete_all_sections(GSectionLists& lists);
