// The files of a section that watches a directory: full scans and change
// notifications (directory_watch.h) find them, the queue hands them to the
// section's delivery one per pass, oldest first, with what the response
// actions work on.
//
// The change notifications arrive through the service's event loop: the
// watch's fd is registered there once the first scan has armed it, and its
// handler runs on the loop's thread.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/files/archive_attr.h"
#include "platform/machine/beeper.h"
#include "platform/events/event_loop.h"
#include "platform/files/exclusive_open.h"
#include "service/actions/action_runner.h"
#include "service/actions/path_dirs.h"
#include "service/config/section_config.h"
#include "service/queue/file_queue.h"
#include "service/queue/section_files.h"
#include "service/sources/directory/directory_watch.h"

class GDirectoryFiles final : public GSectionFiles {
 public:
  // Delivers one file and settles its entry with the actions' `scope`.
  using Deliver = std::function<void(GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope)>;

  // `section`, `events` and `beeper` (null: beeps are logged) must outlive
  // this object. `archive_state_file`: where the archive fingerprints are
  // kept on file systems without extended attributes (platform/files/archive_attr.h).
  // `settled_records_file`: where the versions that the section's actions
  // wrote are kept (queue/settled_versions.h). `eject`: ejects the section's
  // drive when its last file is done and it asks for that
  // ("completioneject"); null: no eject.
  GDirectoryFiles(const GSectionConfig& section, std::string archive_state_file, std::string settled_records_file,
                  platform::EventLoop& events, platform::Beeper* beeper, Deliver deliver,
                  std::function<void()> eject = nullptr);
  GDirectoryFiles(const GDirectoryFiles&) = delete;
  GDirectoryFiles& operator=(const GDirectoryFiles&) = delete;
  ~GDirectoryFiles() override;

  void Scan() override;
  bool WatchAgainIfLost() override;
  bool ProcessFiles() override { return queue_.ProcessFiles(); }
  bool HasActiveFile() const override { return queue_.files().CountActive() > 0; }
  time_t next_due() const override { return queue_.next_due(); }
  void StopWatching() override { watch_.Close(); }
  bool SettleLateAnswer(const std::function<bool(const GFileEntry&)>& answered,
                        const std::function<void(GFileEntry&)>& found, int status) override;

  GFileQueue& queue() { return queue_; }
  // Runs at the start of every full scan: where the UDP device associations
  // of the section expire.
  void SetFullScanHook(std::function<void()> hook) { watch_.SetFullScanHook(std::move(hook)); }

 private:
  // Registers the watch's fd with the loop once the watch was first opened.
  void ListenToWatch();

  const GSectionConfig& section_;
  platform::EventLoop& events_;
  platform::ArchiveAttr archive_;
  GFileQueue queue_;
  GMadeDirectories made_directories_;
  const GActionScope scope_;
  GDirectoryWatch watch_;
  platform::EventLoop::Id watch_id_ = 0;
};
