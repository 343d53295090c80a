#include "service/queue/file_queue.h"

#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/base/last_error.h"
#include "platform/files/file_attributes.h"
#include "platform/threads/spread_work.h"
#include "platform/time/clock.h"
#include "service/log/section_log.h"
#include "service/queue/replace_leftover.h"
#include "service/queue/section_beep.h"

namespace {

constexpr uint32_t kSkippedAttributes = platform::kFileAttributeHidden |
                                        platform::kFileAttributeSystem |
                                        platform::kFileAttributeDirectory;

}  // namespace

GFileQueue::GFileQueue(const GSourceSettings& settings, const platform::ArchiveAttr& archive,
                       Deliver deliver, std::string settled_records_file)
    : settings_(settings),
      archive_(archive),
      deliver_(std::move(deliver)),
      settled_(settings.name, std::move(settled_records_file)) {}

void GFileQueue::SetCompletionSignal(platform::Beeper* beeper, std::function<void()> eject) {
  beeper_ = beeper;
  eject_ = std::move(eject);
}

GStr GFileQueue::FullPath(const GStr& name) const { return settings_.directory + "/" + name; }

void GFileQueue::SetNextDue(time_t due) {
  if (next_due_ == 0 || due < next_due_) next_due_ = due;
}

void GFileQueue::FileSeen(const GStr& name, bool from_notification) {
  if (settings_.filters.Excludes(name)) return;
  if (GFileEntry* entry = files_.Find(name)) {
    SeenAgain(*entry, from_notification);
    return;
  }
  GFileEntry entry(name);
  const bool looked = lstat(FullPath(name).str().c_str(), &entry.status) == 0;
  // The late event of a file handled and gone meanwhile (moved away by a
  // response action) is nothing new: announcing it would log a detection
  // of a file that never waits.
  if (from_notification && !looked && errno == ENOENT) {
    section_log(kLogTrace, settings_.name, "file '%s' is gone already", LogSafe(name).c_str());
    return;
  }
  Detect(entry, looked, !from_notification, platform::Now());
  files_.Insert(std::move(entry));
}

void GFileQueue::FilesListed(int directory_fd, const GStr& prefix, const std::vector<GStr>& leaves) {
  // Seen together: a listing that spans the turn of a second does not make
  // its older files due after its newer ones.
  const time_t now = platform::Now();
  // The names of one listing differ, so a list empty before it knows none.
  const bool any_known = files_.size() > 0;
  files_.Reserve(leaves.size());
  for (size_t first = 0; first < leaves.size(); first += kLookAheadSlice) {
    const size_t end = std::min(leaves.size(), first + kLookAheadSlice);
    const std::vector<ListedLook> looks = LookAhead(directory_fd, prefix, leaves, first, end, any_known);
    for (size_t i = first; i < end; ++i) {
      const GStr& listed = leaves[i];
      const GStr leaf =
          FinishLeftReplacement(directory_fd, settings_.directory, prefix, listed, settled_, settings_.name);
      if (leaf.IsEmpty()) continue;
      GStr name = prefix.IsEmpty() ? leaf : prefix + leaf;
      if (settings_.filters.Excludes(name)) continue;
      auto [entry, added] = files_.FindOrAdd(std::move(name));
      if (!added) {
        SeenAgain(*entry, false);
        continue;
      }
      // A look ahead is of the name listed: a finished replacement has another.
      const ListedLook* look = !looks.empty() && looks[i - first].taken && leaf == listed ? &looks[i - first] : nullptr;
      bool looked;
      if (look != nullptr) {
        entry->status = look->status;
        looked = look->looked;
      } else {
        looked = fstatat(directory_fd, leaf.c_str(), &entry->status, AT_SYMLINK_NOFOLLOW) == 0;
      }
      Detect(*entry, looked, true, now, look != nullptr && look->archive_taken ? &look->archive : nullptr);
    }
  }
  files_.ListAdded();
}

std::vector<GFileQueue::ListedLook> GFileQueue::LookAhead(int directory_fd, const GStr& prefix,
                                                          const std::vector<GStr>& leaves, size_t first,
                                                          size_t end, bool any_known) {
  std::vector<size_t> wanted;
  for (size_t i = first; i < end; ++i) {
    const GStr name = prefix.IsEmpty() ? leaves[i] : prefix + leaves[i];
    if (!settings_.filters.Excludes(name) && (!any_known || files_.Find(name) == nullptr)) wanted.push_back(i);
  }
  if (wanted.size() < kLookAheadFrom) return {};
  std::vector<ListedLook> looks(end - first);
  // Only system calls and the archive attribute's read, each of its own file
  // into its own look: nothing of the queue is touched, nothing is logged.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  platform::SpreadWork(wanted.size(), threads, [&](size_t begin, size_t stop) {
    for (size_t w = begin; w < stop; ++w) {
      const GStr& leaf = leaves[wanted[w]];
      ListedLook& look = looks[wanted[w] - first];
      look.taken = true;
      look.looked = fstatat(directory_fd, leaf.c_str(), &look.status, AT_SYMLINK_NOFOLLOW) == 0;
      const std::string path = FullPath(prefix + leaf).str();
      if (look.looked && settings_.archiveattr && !SkippedByMode(path, look.status)) {
        look.archive = archive_.LookAt(path, look.status);
        look.archive_taken = true;
      }
    }
  });
  return looks;
}

void GFileQueue::SeenAgain(GFileEntry& entry, bool from_notification) {
  const GStr& name = entry.name;
  // An entry marked removed whose file a scan finds is back (its directory made anew).
  if (entry.active() || (!from_notification && !entry.removed())) {
    section_log(kLogTrace, settings_.name, "file '%s' already known", LogSafe(name).c_str());
    return;
  }
  // A notification may have waited while a scan found the file and a pass
  // settled it (its arrival, told after the listing): what counts is whether
  // the file changed since it was settled, not that an event came.
  struct stat now;
  if (from_notification && !entry.removed() && lstat(FullPath(name).str().c_str(), &now) == 0 &&
      IsUntouched(entry.status, now)) {
    section_log(kLogTrace, settings_.name, "file '%s' is unchanged since it was settled", LogSafe(name).c_str());
    return;
  }
  if (settled_.IsAsWritten(name, FullPath(name).str())) {
    entry.SetRemoved(false);  // the section's own write replaced it under its name
    section_log(kLogTrace, settings_.name, "file '%s' is as this section wrote it", LogSafe(name).c_str());
    return;
  }
  entry.SetActive(true);
  entry.SetRemoved(false);
  entry.SetNextTry(platform::Now() + settings_.initialdelay);
  SetNextDue(entry.next_try());
  section_log(kLogInfo, settings_.name, "reactivated file '%s'", LogSafe(name).c_str());
}

void GFileQueue::Detect(GFileEntry& entry, bool looked, bool scanned, time_t now,
                        const platform::ArchiveAttr::Look* archive) {
  // A file gone already (not `looked`) is dropped by the pass.
  const GStr& name = entry.name;
  const std::string path = FullPath(name).str();
  if (settled_.Matches(name, entry.status, path)) {
    // Known, and settled from the start: a backup that the section wrote.
    entry.SetActive(false);
    section_log(kLogTrace, settings_.name, "file '%s' is as this section wrote it", LogSafe(name).c_str());
    return;
  }
  section_log(kLogDetection, settings_.name, "detected new file '%s'", LogSafe(name).c_str());
  if (looked && scanned && SkippedWhenFound(path, entry.status, archive)) {
    entry.SetActive(false);
    return;
  }
  entry.SetNextTry(now + settings_.initialdelay);
  SetNextDue(entry.next_try());
}

bool GFileQueue::SkippedByMode(const std::string& path, const struct stat& status) const {
  const char* slash = strrchr(path.c_str(), '/');
  return (platform::FileAttributesFromMode(status.st_mode, slash + 1) & kSkippedAttributes) != 0;
}

// A directory that a scan lists in full at start holds mostly files already
// delivered: settled as they are found, they cost one look each and never
// wait in the due indexes. A change after the look is notified and
// reactivates the entry, as for any file the section settled.
bool GFileQueue::SkippedWhenFound(const std::string& path, const struct stat& status,
                                  const platform::ArchiveAttr::Look* archive) const {
  if (!settings_.archiveattr) return false;  // the pass drops skipped files, after the initial delay
  if (SkippedByMode(path, status)) return true;
  bool is_set = true;
  // Where the answer needs the file opened (another program's lease: busy),
  // the pass asks again.
  const bool answered =
      archive != nullptr ? archive_.IsSet(path, *archive, is_set) : archive_.IsSet(path, status, is_set);
  return answered && !is_set;
}

void GFileQueue::FileRemoved(const GStr& name) {
  settled_.ForgetIfGone(name, FullPath(name).str());
  GFileEntry* entry = files_.Find(name);
  if (entry == nullptr) {
    section_log(kLogTrace, settings_.name, "file '%s' has already been removed", LogSafe(name).c_str());
    return;
  }
  entry->SetActive(false);
  entry->SetRemoved(true);
  section_log(kLogDetection, settings_.name, "removed file '%s'", LogSafe(name).c_str());
}

GFileQueue::Check GFileQueue::CheckAttributes(const GStr& path) {
  struct stat status;
  uint32_t attributes = platform::GetFileAttributes(path.c_str(), status);
  if (attributes == platform::kInvalidFileAttributes || (attributes & kSkippedAttributes) != 0) {
    return Check::kSkip;
  }
  if (settings_.archiveattr) {
    bool is_set = false;
    if (!archive_.IsSet(path.str(), status, is_set)) {
      // Where the state is read through the file, the open may meet another
      // program's lease: the file is busy, not settled.
      return platform::GetLastError() == platform::kErrorSharingViolation ? Check::kBusy : Check::kSkip;
    }
    if (!is_set) return Check::kSkip;
  }
  return Check::kDeliverable;
}

// Without a lease the exclusive open proves nothing: a file counts as still
// written while its size or time differs from the last look, or its last
// change is younger than the initial delay.
bool GFileQueue::StillChanging(GFileEntry& entry, const struct stat& now_status, time_t now) const {
  return !IsSameVersion(entry.status, now_status) || now - now_status.st_mtim.tv_sec < settings_.initialdelay;
}

void GFileQueue::TryDeliver(GFileEntry& entry, const GStr& path, time_t now) {
  platform::ExclusiveFile file;
  bool opened = file.Open(path.c_str());
  uint32_t error = opened ? platform::kErrorSuccess : platform::GetLastError();
  if (opened) {
    bool busy = !file.leased() && StillChanging(entry, file.status(), now);
    entry.status = file.status();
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

void GFileQueue::RetryBusy(GFileEntry& entry, time_t now) {
  section_log(kLogInfo, settings_.name, "file '%s' is busy. Retrying in a while..", LogSafe(entry.name).c_str());
  entry.SetNextTry(now + settings_.initialdelay);
}

bool GFileQueue::ProcessFiles() {
  const time_t now = platform::Now();
  const bool done = TheServiceLog().IsEnabled(kLogDetail) ? ServeListing(now) : ServeFirstDue(now);
  files_.DropRemoved();
  next_due_ = files_.NextDue();
  if (done && files_.CountActive() == 0 && settings_.completionbeeps >= 1) SignalCompletion();
  return done;
}

bool GFileQueue::ServeFirstDue(time_t now) {
  while (GFileEntry* entry = files_.FirstDue(now)) {
    if (Serve(*entry, now)) return true;
  }
  return false;
}

bool GFileQueue::ServeListing(time_t now) {
  int number = 0;
  for (GFileEntry& entry : files_) {
    section_log(kLogDetail, settings_.name, "file #%d: '%s', active=%d, next try in %d secs", ++number,
                LogSafe(entry.name).c_str(), entry.active() ? 1 : 0,
                entry.active() ? static_cast<int>(entry.next_try() - now) : -1);
    if (entry.active() && entry.next_try() <= now && Serve(entry, now)) return true;
  }
  return false;
}

bool GFileQueue::Serve(GFileEntry& entry, time_t now) {
  const GStr path = FullPath(entry.name);
  switch (CheckAttributes(path)) {
    case Check::kSkip:
      // Kept with "archiveattr", so that scans do not take the file again.
      entry.SetActive(false);
      entry.SetNextTry(0);
      if (!settings_.archiveattr) entry.SetRemoved(true);
      return false;
    case Check::kBusy:
      RetryBusy(entry, now);
      return true;
    case Check::kDeliverable:
      TryDeliver(entry, path, now);
      return true;
  }
  return true;
}

void GFileQueue::Beep(int frequency, int duration_ms) {
  SectionBeep(beeper_, settings_.name, frequency, duration_ms);
}

void GFileQueue::SignalCompletion() {
  struct Note {
    int frequency;
    int duration_ms;
  };
  static const std::vector<Note> kTunes[] = {
      {{1760, 200}},
      {{880, 100}, {1760, 400}},
      {{1760, 200}, {1320, 200}, {880, 200}},
      {{880, 100}, {1760, 100}, {1320, 100}, {880, 100}, {1760, 200}},
      {{880, 100}, {1760, 100}, {1320, 100}, {880, 100}, {1760, 200}, {1320, 100}, {880, 100},
       {1760, 200}},
  };
  if (settings_.completioneject && eject_) eject_();
  Beep(880, 50);
  int tune = std::min(settings_.completionbeeps, 5) - 1;
  for (const Note& note : kTunes[tune]) Beep(note.frequency, note.duration_ms);
}
