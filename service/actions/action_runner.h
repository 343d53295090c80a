// Applies a section's response actions to a file after a delivery.
//
// The status selects a chain (GResponseActionList::Find); its actions run in
// order and settle the entry: removed (delete, move, resetarchive), due again
// (retry, or a move that failed, in 300 s), or kept inactive (everything
// else, and a status no action matches). Failures of an action are logged,
// never raised, and never lose the file: a move never replaces an existing
// file, and replacefile keeps the old contents as ".bak" or, rewriting a
// ".bak" file in place, replaces it only with the complete new contents; an
// old backup that the section still waits to deliver is not deleted (the
// file is then not replaced). The backup and the new contents are recorded
// as the section's own writes (queue/settled_versions.h), so that neither is
// taken for a new file to deliver, before a restart or after it; where a
// record cannot be written, the step it stands for is not taken (the file is
// left as it is, or the new contents are not put in place). A delivery that brought no response body
// ("null", FTP, UDP) has nothing to replace the file with: it is left as it
// is, and the log says so.
// A file that changed after its delivery opened it (entry.status) is not
// deleted, moved or marked archived: it is due again after the initial delay.
//
// Runs on the service's main thread.
#pragma once

#include "platform/files/archive_attr.h"
#include "platform/machine/beeper.h"
#include "platform/files/file_system.h"
#include "service/actions/path_dirs.h"
#include "service/config/response_action.h"
#include "service/queue/file_entry.h"
#include "service/queue/settled_versions.h"

// What the actions work on; everything is owned by the section.
struct GActionScope {
  const GStr& section;    // name, for the log
  const GStr& directory;  // the watched directory, without a trailing "/"
  bool preservedirs;      // a moved file keeps its subdirectories below the destination
  GFileList& files;       // for "flush"
  const platform::ArchiveAttr& archive;
  platform::Beeper* beeper;  // null: beeps are logged
  int initialdelay = 0;      // seconds before a file changed since its delivery is sent again
  // What the actions move, write and remove files through.
  platform::FileSystem& file_system = platform::RealFileSystem();
  // Where replacefile records what it wrote: the section's queue's. Null
  // records nothing (the actions tried alone).
  GSettledVersions* settled = nullptr;
  // The directories that moves made, kept by the section; null: every move
  // looks at the directories of its target.
  GMadeDirectories* made_directories = nullptr;
};

// Applies the chain that `status` selects to `entry`. `body` is the response
// body ("replacefile"), or null when the destination sent none.
void RunActions(const GResponseActionList& actions, const GActionScope& scope, GFileEntry& entry,
                int status, const GStr* body);

// The backup name of replacefile: the file name's extension replaced by
// ".bak", or ".bak" appended when the name has none.
GStr BackupName(const GStr& path);
