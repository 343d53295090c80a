// The files of a section that watches a directory: full scans and change
// notifications find them, the queue hands them to the destination one per
// pass, oldest first, and the response actions settle them.
//
// The change notifications arrive through the service's event loop: the
// watch's fd is registered there once the first scan has armed it, and its
// handler runs on the loop's thread.
#pragma once

#include <functional>
#include <utility>

#include "platform/archive_attr.h"
#include "platform/beeper.h"
#include "platform/event_loop.h"
#include "platform/exclusive_open.h"
#include "service/file_queue.h"
#include "service/section.h"
#include "service/section_files.h"
#include "service/section_scan.h"

class GDirectoryFiles final : public GSectionFiles {
 public:
  // `section`, `events` and `beeper` (null: beeps are logged) must outlive
  // this object.
  GDirectoryFiles(GSection& section, platform::EventLoop& events, platform::Beeper* beeper);
  GDirectoryFiles(const GDirectoryFiles&) = delete;
  GDirectoryFiles& operator=(const GDirectoryFiles&) = delete;
  ~GDirectoryFiles() override;

  void Scan() override;
  bool ProcessFiles() override { return queue_.ProcessFiles(); }
  bool HasActiveFile() const override { return queue_.files().CountActive() > 0; }
  time_t next_due() const override { return queue_.next_due(); }

  GFileQueue& queue() { return queue_; }
  // Runs at the start of every full scan: where the UDP device associations
  // of the section expire.
  void SetFullScanHook(std::function<void()> hook) { watch_.SetFullScanHook(std::move(hook)); }

 private:
  // Delivers one file to the section's destination and runs the response
  // actions with the status (the section's Transfer).
  void Transfer(GFileEntry& entry, platform::ExclusiveFile file);

  GSection& section_;
  platform::EventLoop& events_;
  platform::Beeper* beeper_;
  platform::ArchiveAttr archive_;
  GFileQueue queue_;
  GDirectoryWatch watch_;
  platform::EventLoop::Id watch_id_ = 0;
};
