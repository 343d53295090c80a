// The files of one section: learning of them, keeping them in delivery
// order, and handing the first due one to the sender.
//
// New and changed files become due `initialdelay` seconds after they were
// seen. A pass (ProcessFiles) tries the first due active file in list order
// (found through the list's due index, file_entry.h, not by walking the list;
// the walk is made only to log every entry when level 6 is on): it checks
// the file's attributes (hidden, "system" entries such as links and FIFOs,
// directories and, with "archiveattr", files whose archive bit is clear are
// settled without delivery), opens it exclusively and hands it over. A file
// that another program still holds open is due again after the initial delay,
// as often as it takes; other open errors give the file up until a change
// notification brings it back. With "archiveattr" such files are kept, and
// one that a scan finds is listed as settled at once, without waiting for a
// pass. A notification makes a settled file due again only when the file
// changed since it was settled (contents, time, inode or metadata): an event
// that waited while a scan found the file and a pass settled it, or one of a
// writer that changed nothing, brings no second delivery; reading, opening
// and leasing change nothing. A file that the section's own actions wrote
// (settled_versions.h) is no change while it stays as written. A file listed
// as removed that a scan finds again is back, and waits like a changed one. A
// pass that settles the last waiting file plays the section's completion tune
// ("completionbeeps"), after ejecting the drive when "completioneject" is set.
//
// All of it runs on the service's main thread. Times come from the process
// clock (platform::CurrentClock), which tests replace.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/archive_attr.h"
#include "platform/machine/beeper.h"
#include "platform/files/exclusive_open.h"
#include "service/config/source_settings.h"
#include "service/queue/file_entry.h"
#include "service/queue/file_events.h"
#include "service/queue/settled_versions.h"

class GFileQueue final : public GFileEvents {
 public:
  // Delivers one file through its open, exclusive handle and settles the
  // entry (the response actions decide whether it stays, goes or is due again).
  using Deliver = std::function<void(GFileEntry& entry, platform::ExclusiveFile file)>;

  // `settings` and `archive` must outlive the queue. `settled_records_file`:
  // where the versions the section's actions wrote outlive the process
  // (settled_versions.h); empty: in memory only.
  GFileQueue(const GSourceSettings& settings, const platform::ArchiveAttr& archive, Deliver deliver,
             std::string settled_records_file = std::string());

  // The completion signal of a pass that left no file waiting: the speaker
  // (must outlive the queue) and what ejects the section's drive.
  void SetCompletionSignal(platform::Beeper* beeper, std::function<void()> eject);

  // Filtered, then queued, or reactivated when a notification reports a
  // change of a file that is known but no longer waiting.
  void FileSeen(const GStr& name, bool from_notification) override;
  // The same for each of a listing's files, each looked at in the directory
  // listed; the new ones are listed together, seen at one time. A listing is
  // taken in slices of kLookAheadSlice files; where a slice holds
  // kLookAheadFrom new files or more, the looks at them (status and archive
  // attribute) are spread over a few threads first. Each file is then queued,
  // logged and settled in listing order, as one by one.
  void FilesListed(int directory_fd, const GStr& prefix, const std::vector<GStr>& leaves) override;
  static constexpr size_t kLookAheadSlice = 4096;
  static constexpr size_t kLookAheadFrom = 1024;
  // The entry becomes inactive and is dropped at the next pass.
  void FileRemoved(const GStr& name) override;
  // Lowers the next-due time to `due` (a next-due of 0 is unset and takes it).
  void SetNextDue(time_t due);

  // One pass: true when a due file was handed to the sender or settled as busy
  // or given up; false when nothing was due. Entries marked removed are
  // dropped, and the next-due time is the earliest next try left.
  bool ProcessFiles();

  time_t next_due() const { return next_due_; }
  GFileList& files() { return files_; }
  const GFileList& files() const { return files_; }
  // Where the response actions record what they wrote.
  GSettledVersions& settled_versions() { return settled_; }

 private:
  enum class Check { kDeliverable, kSkip, kBusy };
  // A look at one new file of a listing, taken ahead of its queuing.
  struct ListedLook {
    bool taken = false;  // for the name the listing gave
    bool looked = false;  // `status` holds the file's
    struct stat status = {};
    bool archive_taken = false;  // the attribute was read, as a scan's settling reads it
    platform::ArchiveAttr::Look archive;
  };
  // One per leaf of the slice [first, end) of a listing when it holds
  // kLookAheadFrom new files or more (a filtered file's is not taken, nor a
  // known one's where the list knew `any_known` file before the listing);
  // none for a smaller one.
  std::vector<ListedLook> LookAhead(int directory_fd, const GStr& prefix, const std::vector<GStr>& leaves,
                                    size_t first, size_t end, bool any_known);
  // A known file seen again.
  void SeenAgain(GFileEntry& entry, bool from_notification);
  // Settles what a new entry, seen at `now`, waits for: its look at the file
  // (`status`, when `looked`) is taken. A file that a scan found (`scanned`)
  // and that a pass would skip (SkippedWhenFound) is listed as settled at once.
  // `archive`: the archive attribute read ahead, or null to read it here.
  void Detect(GFileEntry& entry, bool looked, bool scanned, time_t now,
              const platform::ArchiveAttr::Look* archive = nullptr);
  // Whether a file that a scan found settles at once without reading the
  // archive attribute (hidden, a directory, not a regular file), or reads it.
  bool SkippedByMode(const std::string& path, const struct stat& status) const;
  bool SkippedWhenFound(const std::string& path, const struct stat& status,
                        const platform::ArchiveAttr::Look* archive) const;
  // The first due file, and the ones before it that are settled without delivery.
  bool ServeFirstDue(time_t now);
  // The same as a walk that logs every entry up to the one handled.
  bool ServeListing(time_t now);
  // Settles a due entry that is not to be sent (false), or tries it (true).
  bool Serve(GFileEntry& entry, time_t now);
  Check CheckAttributes(const GStr& path);
  bool StillChanging(GFileEntry& entry, const struct stat& now_status, time_t now) const;
  // Opens and delivers, or settles a busy or failed file. Always handles it.
  void TryDeliver(GFileEntry& entry, const GStr& path, time_t now);
  void RetryBusy(GFileEntry& entry, time_t now);
  GStr FullPath(const GStr& name) const;
  void SignalCompletion();
  void Beep(int frequency, int duration_ms);

  const GSourceSettings& settings_;
  const platform::ArchiveAttr& archive_;
  Deliver deliver_;
  platform::Beeper* beeper_ = nullptr;
  std::function<void()> eject_;
  GFileList files_;
  GSettledVersions settled_;
  time_t next_due_ = 0;
};
