/*
 * Joins the directory watch, the file queue and the event loop for one section. Scans and
 * notifications put files into the queue, and the queue passes them to the delivery callback
 * together with the actions' scope. The members are built in declaration order, which matters
 * because the scope and the watch both use the queue.
 */
#include "service/sources/directory/directory_files.h"

#include <utility>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "service/config/service_identity.h"
#include "service/log/section_log.h"

GDirectoryFiles::GDirectoryFiles(const GSectionConfig& section, std::string archive_state_file,
                                 std::string settled_records_file, platform::EventLoop& events,
                                 platform::Beeper* beeper, Deliver deliver, std::function<void()> eject)
    : section_(section),
      events_(events),
      archive_(kArchiveAttributeName, std::move(archive_state_file)),
      queue_(section.source, archive_,
             [this, deliver = std::move(deliver)](GFileEntry& entry, platform::ExclusiveFile file) {
               // scope_ is built after the queue that holds this callback, so it may be read only
               // once construction is over.
               deliver(entry, std::move(file), scope_);
             },
             std::move(settled_records_file)),
      scope_{section.name(), section.source.directory, section.preservedirs, queue_.files(), archive_, beeper,
             section.source.initialdelay, platform::RealFileSystem(), &queue_.settled_versions(),
             &made_directories_},
      watch_(section.source, queue_) {
  queue_.SetCompletionSignal(beeper, std::move(eject));
}

GDirectoryFiles::~GDirectoryFiles() {
  // The loop's handler captures this object, so it is unregistered here, before the members and
  // the watch's fd go away.
  if (watch_id_ != 0) events_.Unwatch(watch_id_);
}

void GDirectoryFiles::Scan() {
  // The scan comes first because the watch has no fd to register until it has been armed.
  watch_.Scan();
  ListenToWatch();
}

bool GDirectoryFiles::WatchAgainIfLost() {
  if (!watch_.RewatchIfBack()) return false;
  ListenToWatch();
  return true;
}

void GDirectoryFiles::ListenToWatch() {
  // Id 0 means not registered. A failed registration leaves it 0, so the next scan tries again,
  // while a watch that is reopened keeps its registration.
  if (watch_id_ == 0 && watch_.fd() >= 0) {
    watch_id_ = events_.Watch(watch_.fd(), [this] { watch_.OnWatchReadable(); });
    if (watch_id_ == 0) {
      section_log(kLogError, section_.name(), "cannot monitor '%s': %s", LogSafe(section_.source.directory).c_str(),
                  GetLastErrorText().c_str());
    }
  }
}

bool GDirectoryFiles::SettleLateAnswer(const std::function<bool(const GFileEntry&)>& answered,
                                       const std::function<void(GFileEntry&)>& found, int status) {
  for (GFileEntry& entry : queue_.files()) {
    if (entry.removed() || !answered(entry)) continue;
    // `found` may change the entry, so it runs before the actions look at it.
    found(entry);
    RunActions(section_.actions, scope_, entry, status, nullptr);
    // Outside a pass, so the due time the actions set must reach the wait plan.
    if (entry.active() && entry.next_try() > 0) queue_.SetNextDue(entry.next_try());
    // Only the first match is settled. Returning here also means the loop doesn't go on over a
    // file list that the actions may have changed.
    return true;
  }
  return false;
}
