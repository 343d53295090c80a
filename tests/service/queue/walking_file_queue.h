// The file queue as it was before its list was indexed, kept as the oracle of
// file_queue_differential_test.cpp and never used by the service: every pass
// walks the whole list (logging each entry at level 6 until one is handled,
// lowering the next-due time, dropping removed entries), counts the active
// entries with another walk, and a new entry is inserted by walking back from
// the end of the list while the entry there has a later modification time.
// With "archiveattr", a file that a scan finds and that a pass would skip is
// listed as settled, as the queue does.
// The completion signal is reported to a callback instead of played, and the
// files the section's own replacefile wrote are not told apart (the scripts
// run no actions).
#pragma once

#include <sys/stat.h>

#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/base/last_error.h"
#include "platform/files/archive_attr.h"
#include "platform/files/exclusive_open.h"
#include "platform/files/file_attributes.h"
#include "platform/time/clock.h"
#include "service/config/source_settings.h"
#include "service/log/section_log.h"
#include "service/queue/file_entry.h"
#include "service/queue/file_events.h"

class WalkingFileQueue final : public GFileEvents {
 public:
  using Deliver = std::function<void(GFileEntry& entry, platform::ExclusiveFile file)>;

  WalkingFileQueue(const GSourceSettings& settings, const platform::ArchiveAttr& archive, Deliver deliver,
                   std::function<void()> completed)
      : settings_(settings), archive_(archive), deliver_(std::move(deliver)), completed_(std::move(completed)) {}

  // Entries of this list belong to no GFileList: their setters only set.
  std::list<GFileEntry>& entries() { return entries_; }
  time_t next_due() const { return next_due_; }

  void FileSeen(const GStr& name, bool from_notification) override {
    if (settings_.filters.Excludes(name)) return;
    auto known = by_name_.find(name);
    if (known != by_name_.end()) {
      GFileEntry& entry = *known->second;
      if (entry.active() || (!from_notification && !entry.removed())) {
        section_log(kLogTrace, settings_.name, "file '%s' already known", LogSafe(name).c_str());
        return;
      }
      struct stat now;
      const GStr path = settings_.directory + "/" + name;
      if (!entry.removed() && lstat(path.c_str(), &now) == 0 && IsUntouched(entry.status, now)) {
        section_log(kLogTrace, settings_.name, "file '%s' is unchanged since it was settled", LogSafe(name).c_str());
        return;
      }
      entry.SetActive(true);
      entry.SetRemoved(false);
      entry.SetNextTry(platform::Now() + settings_.initialdelay);
      SetNextDue(entry.next_try());
      section_log(kLogInfo, settings_.name, "reactivated file '%s'", LogSafe(name).c_str());
      return;
    }
    GFileEntry entry(name);
    const GStr path = settings_.directory + "/" + name;
    const bool looked = lstat(path.c_str(), &entry.status) == 0;
    if (looked && !from_notification && settings_.archiveattr && CheckAttributes(path) == Check::kSkip) {
      entry.SetActive(false);  // what the pass would skip, a scan settles
    } else {
      entry.SetNextTry(platform::Now() + settings_.initialdelay);
      SetNextDue(entry.next_try());
    }
    auto position = entries_.end();
    while (position != entries_.begin() && ModifiedLater(std::prev(position)->status, entry.status)) --position;
    auto it = entries_.insert(position, std::move(entry));
    by_name_.emplace(it->name, it);
    section_log(kLogDetection, settings_.name, "detected new file '%s'", LogSafe(name).c_str());
  }

  void FileRemoved(const GStr& name) override {
    auto known = by_name_.find(name);
    if (known == by_name_.end()) {
      section_log(kLogTrace, settings_.name, "file '%s' has already been removed", LogSafe(name).c_str());
      return;
    }
    known->second->SetActive(false);
    known->second->SetRemoved(true);
    section_log(kLogDetection, settings_.name, "removed file '%s'", LogSafe(name).c_str());
  }

  bool ProcessFiles() {
    next_due_ = 0;
    bool done = false;
    const time_t now = platform::Now();
    int number = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
      GFileEntry& entry = *it;
      ++number;
      if (!done) {
        section_log(kLogDetail, settings_.name, "file #%d: '%s', active=%d, next try in %d secs", number,
                    LogSafe(entry.name).c_str(), entry.active() ? 1 : 0,
                    entry.active() ? static_cast<int>(entry.next_try() - now) : -1);
      }
      if (entry.active() && entry.next_try() <= now && !done) {
        const GStr path = settings_.directory + "/" + entry.name;
        const Check check = CheckAttributes(path);
        if (check == Check::kSkip) {
          entry.SetActive(false);
          entry.SetNextTry(0);
          if (!settings_.archiveattr) entry.SetRemoved(true);
        } else {
          if (check == Check::kBusy) {
            RetryBusy(entry, now);
          } else {
            TryDeliver(entry, path, now);
          }
          done = true;
        }
      }
      if (entry.active() && entry.next_try() > 0) SetNextDue(entry.next_try());
      if (entry.removed()) {
        by_name_.erase(entry.name);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    if (done && CountActive() == 0 && settings_.completionbeeps >= 1) completed_();
    return done;
  }

 private:
  enum class Check { kDeliverable, kSkip, kBusy };

  static bool ModifiedLater(const struct stat& a, const struct stat& b) {
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
  }

  void SetNextDue(time_t due) {
    if (next_due_ == 0 || due < next_due_) next_due_ = due;
  }

  int CountActive() const {
    int active = 0;
    for (const GFileEntry& entry : entries_) active += entry.active() ? 1 : 0;
    return active;
  }

  Check CheckAttributes(const GStr& path) {
    const uint32_t attributes = platform::GetFileAttributes(path.c_str());
    const uint32_t skipped =
        platform::kFileAttributeHidden | platform::kFileAttributeSystem | platform::kFileAttributeDirectory;
    if (attributes == platform::kInvalidFileAttributes || (attributes & skipped) != 0) return Check::kSkip;
    if (settings_.archiveattr) {
      bool is_set = false;
      if (!archive_.IsSet(path.str(), is_set)) {
        return platform::GetLastError() == platform::kErrorSharingViolation ? Check::kBusy : Check::kSkip;
      }
      if (!is_set) return Check::kSkip;
    }
    return Check::kDeliverable;
  }

  void TryDeliver(GFileEntry& entry, const GStr& path, time_t now) {
    platform::ExclusiveFile file;
    const bool opened = file.Open(path.c_str());
    uint32_t error = opened ? platform::kErrorSuccess : platform::GetLastError();
    if (opened) {
      struct stat status;
      fstat(file.fd(), &status);
      const bool busy = !file.leased() && (!IsSameVersion(entry.status, status) ||
                                           now - status.st_mtim.tv_sec < settings_.initialdelay);
      entry.status = status;
      if (!busy) {
        deliver_(entry, std::move(file));
        return;
      }
      file.Close();
      error = platform::kErrorSharingViolation;
    }
    if (error == platform::kErrorSharingViolation || error == platform::kErrorLockViolation) {
      RetryBusy(entry, now);
      return;
    }
    section_log(kLogError, settings_.name, "giving up file '%s'\n\t%s", LogSafe(entry.name).c_str(),
                GetErrorText(error).c_str());
    entry.SetActive(false);
    entry.SetNextTry(0);
  }

  void RetryBusy(GFileEntry& entry, time_t now) {
    section_log(kLogInfo, settings_.name, "file '%s' is busy. Retrying in a while..", LogSafe(entry.name).c_str());
    entry.SetNextTry(now + settings_.initialdelay);
  }

  const GSourceSettings& settings_;
  const platform::ArchiveAttr& archive_;
  Deliver deliver_;
  std::function<void()> completed_;
  std::list<GFileEntry> entries_;
  std::unordered_map<GStr, std::list<GFileEntry>::iterator> by_name_;
  time_t next_due_ = 0;
};
