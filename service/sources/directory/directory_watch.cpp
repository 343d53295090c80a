/*
 * Feeds a section's file events from two sources, directory listings and change notifications,
 * which overlap on purpose so that a file missed by one is found by the other. Two flags shape the
 * logging: armed_ keeps a repeated open failure from being logged again, and lost_ remembers that
 * an open watch broke.
 */
#include "service/sources/directory/directory_watch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/files/dir_enum.h"
#include "platform/base/last_error.h"
#include "service/log/section_log.h"

using Action = platform::DirWatch::Action;

GDirectoryWatch::GDirectoryWatch(const GSourceSettings& settings, GFileEvents& files)
    : settings_(settings), files_(files) {}

void GDirectoryWatch::Arm() {
  if (!watch_.Open(settings_.directory.c_str(), settings_.recursive)) {
    // Three failed opens in a row log one error, since the first clears armed_. The next success
    // sets it again.
    if (armed_) {
      armed_ = false;
      section_log(kLogError, settings_.name, "error opening directory '%s': %s", LogSafe(settings_.directory).c_str(),
                  GetLastErrorText().c_str());
    }
    return;
  }
  section_log(kLogConnection, settings_.name, "monitoring directory %s", LogSafe(settings_.directory).c_str());
  // armed_ starts true and lost_ false, so the very first successful open doesn't report a return.
  if (lost_ || !armed_) {
    section_log(kLogError, settings_.name, "directory '%s' is there again - monitoring it",
                LogSafe(settings_.directory).c_str());
  }
  armed_ = true;
  lost_ = false;
}

bool GDirectoryWatch::RewatchIfBack() {
  if (settings_.disableevents || watch_.IsWatching()) return false;
  struct stat status;
  // Checking the path first avoids trying to open a missing directory at every call. A plain file
  // of that name doesn't count as the directory.
  if (stat(settings_.directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  Arm();
  if (!watch_.IsWatching()) return false;
  // The watch is already open here, so this scan doesn't arm it again, but it does run the
  // full-scan hook.
  Scan();  // what the directory holds now was never notified
  return true;
}

void GDirectoryWatch::Scan(const GStr& subdirectory) {
  bool top_level = subdirectory.IsEmpty();
  if (top_level) {
    // Armed before the listing, so that a file created while the listing runs is still notified.
    // Such a file can be reported twice.
    if (!settings_.disableevents && !watch_.IsWatching()) Arm();
    if (full_scan_hook_) full_scan_hook_();
  }
  GStr path = top_level ? settings_.directory : settings_.directory + "/" + subdirectory;
  section_log(kLogConnection, settings_.name, "enumerating directory %s", LogSafe(path).c_str());
  // Names stay relative to the section's directory: for subdirectory "a/b", a file "f.txt" is
  // reported with the prefix "a/b/".
  const GStr prefix = top_level ? GStr() : subdirectory + "/";
  std::vector<GStr> leaves;
  std::vector<GStr> subdirectories;
  bool listed = platform::ListDirectory(
      path.c_str(),
      [&](std::string_view name, bool is_directory) {
        if (!is_directory) {
          leaves.emplace_back(name);
        } else if (settings_.recursive) {
          subdirectories.push_back(prefix + GStr(name));
        }
      },
      // The files are told while their directory is open: they are looked at
      // in the directory listed, whatever its path names by then.
      [&](int directory_fd) { files_.FilesListed(directory_fd, prefix, leaves); });
  if (!listed) {
    // A directory that can't be listed ends only its own branch, and the caller goes on with the
    // next subdirectory.
    log_message(kLogDetail, "_findfirst returned error: %s", strerror(errno));
    return;
  }
  // These calls pass a non-empty subdirectory, so they neither arm the watch nor run the hook
  // again.
  for (const GStr& sub : subdirectories) Scan(sub);
}

void GDirectoryWatch::OnChange(Action action, std::string_view name) {
  // A rename counts as a removal of the old name. The new name takes the other branch, as a file
  // seen.
  if (action == Action::kRemoved || action == Action::kRenamedOldName) {
    files_.FileRemoved(GStr(name));
  } else {
    files_.FileSeen(GStr(name), true);
  }
}

// Which changes were lost is unknown, so the whole directory is listed again.
void GDirectoryWatch::OnChangesLost() { Scan(); }

void GDirectoryWatch::OnWatchFailed(int err) {
  // Until the directory is back its files go unseen: an error. armed_ stays
  // set, so that a directory that is back but cannot be opened is reported too.
  lost_ = true;
  section_log(kLogError, settings_.name, "monitoring error: %s",
              GetErrorText(platform::Win32ErrorFromErrno(err)).c_str());
}

void GDirectoryWatch::OnSubdirectoryNotWatched(std::string_view name, int err) {
  GStr path = settings_.directory + "/" + GStr(name);
  // Neither flag changes here, because the failure concerns one subdirectory and not the watch as
  // a whole.
  section_log(kLogError, settings_.name, "cannot monitor '%s': %s", LogSafe(path).c_str(),
              GetErrorText(platform::Win32ErrorFromErrno(err)).c_str());
}
