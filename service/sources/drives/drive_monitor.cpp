/*
 * Compares the mount table with the drives taken in at the last look and reports the differences,
 * and unmounts and ejects a drive on request. DetectChanges asks LookIsDue whether to look, reads
 * the table and hands it to Detect, which reports departures first and passes each new drive to
 * Arrive. The change fd's callback only raises table_changed_, which LookIsDue consumes. Eject
 * reads the table afresh and leaves the state of the looks alone, so the departure of an ejected
 * drive is reported by a later look.
 */
#include "service/sources/drives/drive_monitor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/base/last_error.h"
#include "platform/text/codepage.h"
#include "platform/time/clock.h"
#include "service/log/service_log.h"

namespace {

// A drive without a medium is tried this often before it is left alone.
constexpr int kNotReadyTries = 300;
// With 42 attempts there are at most 41 pauses of 500 ms, so a drive that stays busy holds up
// Eject for about 20.5 seconds.
constexpr int kUnmountAttempts = 42;
constexpr int kUnmountPauseMs = 500;
constexpr uint64_t kLookIntervalMs = 1000;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

GStr RootText(const platform::Mount& drive) { return LogSafe(GStr(std::string_view(drive.point))); }

// Labels are UTF-8 on Linux; the sections' volume lists are in the system code page.
GStr LabelText(const std::string& label) {
  // A label that is not valid UTF-8 goes on byte for byte, since the conversion expects UTF-8.
  return GStr(std::string_view(platform::IsValidUtf8(label) ? platform::Utf8ToCp1252(label) : label));
}

bool Contains(const std::vector<platform::Mount>& mounts, const platform::Mount& mount) {
  return std::find(mounts.begin(), mounts.end(), mount) != mounts.end();
}

}  // namespace

GDriveMonitor::GDriveMonitor(platform::DriveSystem& system, Pause pause)
    : system_(system), pause_(pause ? std::move(pause) : Pause(Sleep)) {}

GDriveMonitor::~GDriveMonitor() {
  // loop_ is set only once a watch exists. The watch's callback captures this, so it must be
  // withdrawn before the monitor goes.
  if (loop_ != nullptr) loop_->Unwatch(change_watch_);
}

void GDriveMonitor::WatchChanges(platform::EventLoop& loop) {
  if (system_.change_fd() < 0) return;
  change_watch_ = loop.Watch(system_.change_fd(), [this] { table_changed_ = true; }, platform::WatchFor::kPriority);
  // change_watch_ stays 0 here, and that is what makes LookIsDue poll.
  if (change_watch_ == 0) {
    log_message(kLogInfo, "Cannot watch the mount table for changes (%s): drives are looked at every second",
                GetLastErrorText().c_str());
    return;
  }
  loop_ = &loop;
}

bool GDriveMonitor::LookIsDue() {
  const uint64_t now = platform::CurrentClock().MonotonicMs();
  if (!table_changed_) {
    if (now - last_look_ms_ < kLookIntervalMs) return false;
    // Set even when no look follows, so that the device checks below also run at most once a
    // second.
    last_look_ms_ = now;
    // With a working watch a timed look needs a reason: a drive waiting for a retry, or a known
    // drive whose device is gone.
    if (change_watch_ != 0 && !retries_waiting_ &&
        std::none_of(drives_.begin(), drives_.end(), [this](const platform::Mount& drive) {
          return system_.DeviceGone(drive);
        })) {
      return false;
    }
  }
  table_changed_ = false;
  last_look_ms_ = now;
  return true;
}

bool GDriveMonitor::DetectChanges(GDriveEvents& events) {
  if (!LookIsDue()) return false;
  std::vector<platform::Mount> mounts;
  if (!system_.ListMounts(mounts)) {
    if (!table_unreadable_) log_message(kLogError, "Cannot read the mount table: %s", GetLastErrorText().c_str());
    table_unreadable_ = true;
    return false;
  }
  table_unreadable_ = false;
  return Detect(mounts, events);
}

bool GDriveMonitor::Detect(const std::vector<platform::Mount>& mounts, GDriveEvents& events) {
  std::vector<platform::Mount> listed;
  for (const platform::Mount& mount : mounts) {
    if (mount.is_drive) listed.push_back(mount);
  }
  bool changed = false;
  // drives_ and mounts_ keep the state of the last look until both loops are done: OnDriveRemoved
  // needs the old table, in which the departed drive still stands.
  for (const platform::Mount& drive : drives_) {
    if (Contains(listed, drive)) continue;
    log_message(kLogDetection, "Drive %s has been removed!", RootText(drive).c_str());
    retry_counts_.erase(drive.point);
    events.OnDriveRemoved(GStr(std::string_view(drive.point)), mounts_);
    changed = true;
  }

  std::vector<platform::Mount> taken;
  retries_waiting_ = false;
  for (const platform::Mount& drive : listed) {
    if (Contains(drives_, drive)) {
      taken.push_back(drive);
      continue;
    }
    bool retry = false;
    if (Arrive(drive, events, retry)) changed = true;
    if (retry) {
      retries_waiting_ = true;  // out of the list, so that it arrives again at the next look
    } else {
      taken.push_back(drive);
    }
  }
  // Counts of mount points that are gone would only pile up.
  std::erase_if(retry_counts_, [&listed](const auto& count) {
    return std::none_of(listed.begin(), listed.end(),
                        [&count](const platform::Mount& drive) { return drive.point == count.first; });
  });
  drives_ = std::move(taken);
  mounts_ = mounts;
  return changed;
}

bool GDriveMonitor::Arrive(const platform::Mount& drive, GDriveEvents& events, bool& retry) {
  // A new mount point starts at 0. Tries run with counts 0 to 299; the next look finds 300 and
  // takes the drive in silently. At one look a second that is about five minutes.
  int& count = retry_counts_[drive.point];
  // Tried often enough: taken in without an arrival, until it departs.
  if (count >= kNotReadyTries) return false;
  std::string label;
  if (system_.ReadLabel(drive, label)) {
    const GStr label_text = LabelText(label);
    log_message(kLogDetection, "Drive %s [%s] detected!", RootText(drive).c_str(), LogSafe(label_text).c_str());
    // count refers into this map entry and must not be used after the erase. A drive that comes
    // back later starts again from 0.
    retry_counts_.erase(drive.point);
    events.OnVolumeArrival(GStr(std::string_view(drive.point)), label_text);
    return true;
  }
  // Fetched before anything is logged, so that the decision below rests on ReadLabel's own error.
  const uint32_t error = platform::GetLastError();
  if (count == 0) {
    log_message(kLogConnection, "Drive %s has no volume information: %s", RootText(drive).c_str(),
                GetErrorText(error).c_str());
  }
  if (error == platform::kErrorNotReady) {
    ++count;
    retry = true;
  }
  return false;
}

void GDriveMonitor::Eject(const GStr& directory, const std::function<void()>& close_watch) {
  std::vector<platform::Mount> mounts;
  // An unreadable table, a directory on no listed mount and a mount that is not a drive all end as
  // kUnknown and get the same refusal.
  const platform::Mount* drive = system_.ListMounts(mounts) ? platform::FindMountOf(directory.view(), mounts) : nullptr;
  const platform::DriveType type = drive != nullptr && drive->is_drive ? system_.TypeOf(*drive)
                                                                        : platform::DriveType::kUnknown;
  if (type != platform::DriveType::kRemovable && type != platform::DriveType::kCdRom) {
    log_message(kLogError, "Not a removable drive!");
    return;
  }
  close_watch();
  // Only a busy file system is worth another attempt; any other error ends the loop at once. The
  // 42nd failure is logged without a further pause.
  for (int attempt = 1; !system_.Unmount(*drive); ++attempt) {
    if (platform::GetLastError() != platform::kErrorBusy || attempt == kUnmountAttempts) {
      log_message(kLogError, "Drive %s could not be unmounted: %s", RootText(*drive).c_str(),
                  GetLastErrorText().c_str());
      return;
    }
    pause_(kUnmountPauseMs);
  }
  if (!system_.EjectMedium(*drive)) {
    log_message(kLogInfo, "Drive %s is unmounted, but its medium was not ejected: %s", RootText(*drive).c_str(),
                GetLastErrorText().c_str());
  }
}
