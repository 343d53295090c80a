/*
 * Builds the collector that finds and queues a section's files, then hands it to that section. The
 * collector's callbacks lead back into the same section, one to transfer a file and one to eject
 * the drive, so the section must stay where it is in memory while the collector lives.
 */
#include "service/sections/section_collect.h"

#include <string>
#include <utility>

#include "platform/files/path_parts.h"
#include "platform/registry/registry_store.h"
#include "platform/time/clock.h"
#include "service/sources/directory/directory_files.h"

namespace {

// A name made safe as one path component.
std::string PathComponent(const GStr& name) {
  // For example, "a/b" gives "a_b" and ".." gives "_..", so a name can't add a directory level or
  // climb out of the archive directory.
  std::string component = name.str();
  for (char& c : component) {
    if (c == '/' || c == '\\') c = '_';
  }
  return component == "." || component == ".." ? "_" + component : component;
}

// "<directory of the registry state>/archive/<service>/<section><extension>":
// the section's own files beside the registry's state.
std::string SectionStateFile(const GSection& section, const char* extension) {
  const std::string directory = platform::DirectoryOf(platform::RegistryStore::Default().paths().state);
  // The service is the text after the last backslash: a key path ending in "\Mail" gives "Mail".
  GStr service = section.key_path().Mid(section.key_path().ReverseFind('\\') + 1);
  return directory + "/archive/" + PathComponent(service) + "/" + PathComponent(section.name()) + extension;
}

}  // namespace

void CollectFiles(GSection& section, platform::EventLoop& events, platform::Beeper* beeper, GDriveMonitor& drives) {
  auto files = std::make_unique<GDirectoryFiles>(
      section.config(), SectionStateFile(section, ".state"), SectionStateFile(section, ".settled"), events, beeper,
      [&section](GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope) {
        section.Transfer(entry, std::move(file), scope);
      },
      [&section, &drives] { section.EjectMedia(drives); });
  // The listener is looked up once, here, so a section must have its listener before this call for
  // its devices to expire at full scans.
  if (GUdpListener* listener = section.udp_listener()) {
    files->SetFullScanHook([listener] { listener->ExpireDevices(platform::Now()); });
  }
  section.SetFiles(std::move(files));
}
