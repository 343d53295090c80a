/*
 * Puts each loaded section into one of the two lists and answers questions that need the lists as
 * a whole. The two checks that throw compare sections with each other, so they give a full answer
 * only once all sections are loaded.
 */
#include "service/sections/section_lists.h"

GSection& load_section(GSectionLists& lists, const GSectionValues& values, const GStr& key_path,
                       const GStr& name, const char* drive_root) {
  auto section = std::make_unique<GSection>(key_path, name);
  // Load runs before the section is linked, so when it throws, the unique_ptr frees the section
  // and both lists stay as they were. Its result picks the list: true means active, false a volume
  // template.
  const bool active = section->Load(values, drive_root);
  auto& list = active ? lists.active : lists.volume;
  list.push_front(std::move(section));
  return *list.front();
}

GStr get_internal_app(const GSectionLists& lists) {
  const GSection* first = nullptr;
  for (const auto& section : lists.active) {
    if (!section->config().DeliversTo("internal")) continue;
    // The first internal section sets the name that the later ones must match: "App" and "app"
    // pass, "App" and "Web" throw. Volume templates aren't compared.
    if (first == nullptr) {
      first = section.get();
    } else if (section->config().destination.host.CompareNoCase(first->config().destination.host) != 0) {
      throw GStr("All internal URLs *must* use the same application name!");
    }
  }
  return first ? first->config().destination.host : GStr();
}

bool any_internal_section(const GSectionLists& lists) {
  for (const auto* list : {&lists.active, &lists.volume}) {
    for (const auto& section : *list) {
      if (section->config().DeliversTo("internal")) return true;
    }
  }
  return false;
}

namespace {

bool HasSectionNamed(const GSectionLists& lists, const GStr& name) {
  for (const auto* list : {&lists.active, &lists.volume}) {
    for (const auto& section : *list) {
      if (section->name().CompareNoCase(name) == 0) return true;
    }
  }
  return false;
}

}  // namespace

void check_udp_destinations(const GSectionLists& lists) {
  for (const auto* list : {&lists.active, &lists.volume}) {
    for (const auto& section : *list) {
      if (!section->config().DeliversTo("udp")) continue;
      const GStr& destination = section->config().destination.host;
      // Searching both lists lets a section name one that was loaded after it, or a template still
      // waiting for its drive.
      if (!HasSectionNamed(lists, destination)) {
        throw GStr::Format("Error: UDP procotol references unknown section '%s'", destination.c_str());
      }
    }
  }
}

void delete_all_sections(GSectionLists& lists) {
  lists.volume.clear();
  lists.active.clear();
}
