#include "service/directory_files.h"

#include <filesystem>
#include <string>
#include <utility>

#include "engine/foundation/system/system_texts.h"
#include "platform/registry_store.h"
#include "service/action_runner.h"
#include "engine/foundation/text/log_safe.h"
#include "service/null_delivery.h"
#include "service/service_log.h"

namespace {

// A name made safe as one path component.
std::string PathComponent(const GStr& name) {
  std::string component = name.str();
  for (char& c : component) {
    if (c == '/' || c == '\\') c = '_';
  }
  return component == "." || component == ".." ? "_" + component : component;
}

// Where the archive fingerprints of a section's files are kept on file
// systems without extended attributes: beside the registry's state file,
// per service and section.
std::string ArchiveStateFile(const GSection& section) {
  const std::string& state = platform::RegistryStore::Default().paths().state;
  std::string directory = std::filesystem::path(state).parent_path().string();
  GStr service = section.key_path().Mid(section.key_path().ReverseFind('\\') + 1);
  return directory + "/archive/" + PathComponent(service) + "/" + PathComponent(section.name()) + ".state";
}

}  // namespace

GDirectoryFiles::GDirectoryFiles(GSection& section, platform::EventLoop& events, platform::Beeper* beeper)
    : section_(section),
      events_(events),
      beeper_(beeper),
      archive_(ArchiveStateFile(section)),
      queue_(section.source, archive_,
             [this](GFileEntry& entry, platform::ExclusiveFile file) { Transfer(entry, std::move(file)); }),
      watch_(section.source, queue_) {
  // Ejecting drives after their last file comes with the removable drives.
  queue_.SetCompletionSignal(beeper_, nullptr);
}

GDirectoryFiles::~GDirectoryFiles() {
  if (watch_id_ != 0) events_.Unwatch(watch_id_);
}

void GDirectoryFiles::Scan() {
  watch_.Scan();
  if (watch_id_ == 0 && watch_.fd() >= 0) {
    watch_id_ = events_.Watch(watch_.fd(), [this] { watch_.OnWatchReadable(); });
    if (watch_id_ == 0) {
      log_message(kLogError, "In %s: cannot monitor '%s': %s", section_.name().c_str(),
                  LogSafe(section_.source.directory).c_str(), GetLastErrorText().c_str());
    }
  }
}

void GDirectoryFiles::Transfer(GFileEntry& entry, platform::ExclusiveFile file) {
  entry.tries++;
  if (section_.url != "null") {
    // The senders of the other destinations come with their own parts.
    log_message(kLogError, "In %s: cannot deliver '%s': sending to '%s' is not part of this build",
                section_.name().c_str(), LogSafe(entry.name).c_str(), LogSafe(section_.destination.scheme).c_str());
    entry.active = false;
    entry.next_try = 0;
    return;
  }
  const int status = DeliverToNull(section_.name(), entry, std::move(file));
  GActionScope scope{section_.name(), section_.source.directory, section_.preservedirs, queue_.files(),
                     archive_, beeper_, section_.source.initialdelay};
  RunActions(section_.actions, scope, entry, status, nullptr);
}
