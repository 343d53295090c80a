#include "service/actions/action_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/foundation/time/gtime.h"
#include "platform/base/last_error.h"
#include "platform/base/unique_fd.h"
#include "platform/files/file_bytes.h"
#include "platform/files/file_move.h"
#include "platform/files/file_system.h"
#include "platform/files/path_parts.h"
#include "platform/time/clock.h"
#include "service/actions/path_dirs.h"
#include "service/config/action_directory.h"
#include "service/config/service_identity.h"
#include "service/log/section_log.h"
#include "service/queue/replace_leftover.h"
#include "service/queue/section_beep.h"

namespace {

constexpr int kRetryAfterFailedMove = 300;  // seconds
constexpr int kPauseAfterBeep = 100;        // ms

// How a chain ended for the entry.
enum class Outcome { kSettled, kDueAgain };

void DueAgain(GFileEntry& entry, int seconds) {
  entry.SetActive(true);
  entry.SetNextTry(platform::Now() + seconds);
}

class ChainRunner {
 public:
  ChainRunner(const GActionScope& scope, GFileEntry& entry, const GStr* body)
      : scope_(scope), files_(scope.file_system), entry_(entry), body_(body), path_(scope.directory + "/" + entry.name) {}

  // Runs one action; false ends the chain.
  bool Run(const GResponseAction& action) {
    switch (action.action) {
      case GActionKind::kIgnore:
        section_log(kLogAction, scope_.section, "ignoring file '%s'", LogSafe(path_).c_str());
        return true;
      case GActionKind::kDelete:
        if (KeptBecauseChanged()) return false;
        Delete();
        return true;
      case GActionKind::kMove:
        if (KeptBecauseChanged()) return false;
        return Move(action.argument);
      case GActionKind::kResetArchive:
        if (KeptBecauseChanged()) return false;
        ResetArchive();
        return true;
      case GActionKind::kRetry:
        section_log(kLogAction, scope_.section, "retrying file '%s' after %d seconds", LogSafe(path_).c_str(), action.number1);
        DueAgain(entry_, action.number1);
        outcome_ = Outcome::kDueAgain;
        return false;
      case GActionKind::kBeep:
        SectionBeep(scope_.beeper, scope_.section, action.number2, action.number1);
        if (scope_.beeper) scope_.beeper->Pause(kPauseAfterBeep);
        return true;
      case GActionKind::kFlush:
        for (GFileEntry& file : scope_.files) {
          file.SetActive(true);
          file.SetNextTry(platform::Now());
        }
        return true;
      case GActionKind::kReplaceFile:
        ReplaceFile();
        return true;
      case GActionKind::kCopyLog:
        CopyLog(action.argument);
        return true;
    }
    return true;
  }

  Outcome outcome() const { return outcome_; }

 private:
  // The file must still be the one that was sent (as its delivery's open saw
  // it): a writer that waited for that open to end, or another file renamed
  // onto the name, holds contents the destination never got. Such a file is
  // neither removed nor marked archived but due again after the initial delay.
  bool KeptBecauseChanged() {
    struct stat now;
    if (!files_.LinkStatus(path_.str(), now)) return false;  // gone: the action reports it
    if (IsSameVersion(entry_.status, now)) return false;
    section_log(kLogError, scope_.section, "file '%s' changed after it was sent - delivering it again",
                LogSafe(path_).c_str());
    DueAgain(entry_, scope_.initialdelay);
    outcome_ = Outcome::kDueAgain;
    return true;
  }

  void Delete() {
    if (!files_.Unlink(path_.str())) {
      platform::SetLastErrorFromErrno(errno);
      section_log(kLogAction, scope_.section, "removing of file '%s' failed: %s", LogSafe(path_).c_str(),
                  GetLastErrorText().c_str());
    } else {
      section_log(kLogAction, scope_.section, "removing file '%s'", LogSafe(path_).c_str());
    }
    entry_.SetRemoved(true);
  }

  bool Move(const GStr& argument) {
    // Only the configured directory is a pattern: the name follows it as the
    // bytes it is, so a "%" or "\" in it stays part of the name.
    const GStr name = scope_.preservedirs ? entry_.name : GStr(platform::BaseNameOf(entry_.name.str()));
    GStr directory;
    const bool named = ActionDirectory(scope_.directory, argument, directory);
    // The directory comes back expanded even when it cannot be created, so
    // that the log names the place meant, not the pattern.
    bool ready = named && expand_path_pattern(directory) && MakeDirectoriesOf(directory);
    const GStr target = named ? directory + name : GTime().Format(argument);
    ready = ready && MakeDirectoriesOf(target);
    if (!ready) return CannotMove(target);
    // Never over an existing file: the first free name of target, target.1, ...
    GStr candidate = target;
    bool made_again = false;
    for (int n = 1; !platform::MoveFileNoReplace(path_.str(), candidate.str(), kMoveCopyPrefix, files_);) {
      const uint32_t error = platform::GetLastError();
      if (error == platform::kErrorFileNotFound && scope_.made_directories != nullptr && !made_again) {
        // A directory that an earlier move made may be gone since.
        made_again = true;
        scope_.made_directories->Forget(target);
        if (!MakeDirectoriesOf(target)) return CannotMove(target);
        continue;
      }
      if (error != platform::kErrorFileExists) {
        section_log(kLogError, scope_.section, "moving file '%s' to '%s' failed: %s (retrying in %d seconds)",
                    LogSafe(path_).c_str(), LogSafe(candidate).c_str(), GetLastErrorText().c_str(),
                    kRetryAfterFailedMove);
        return MoveFailed();
      }
      candidate = GStr::Format("%s.%d", target.c_str(), n++);
    }
    section_log(kLogAction, scope_.section, "moving file '%s' to '%s'", LogSafe(path_).c_str(), LogSafe(candidate).c_str());
    entry_.SetRemoved(true);
    return true;
  }

  bool MakeDirectoriesOf(const GStr& path) {
    return scope_.made_directories != nullptr ? scope_.made_directories->CreateDirsOf(path, files_)
                                              : create_dirs_of(path, files_);
  }

  bool CannotMove(const GStr& target) {
    section_log(kLogError, scope_.section, "cannot move file '%s' to '%s' (retrying in %d seconds)", LogSafe(path_).c_str(),
                LogSafe(target).c_str(), kRetryAfterFailedMove);
    return MoveFailed();
  }

  bool MoveFailed() {
    DueAgain(entry_, kRetryAfterFailedMove);
    outcome_ = Outcome::kDueAgain;
    return false;
  }

  void ResetArchive() {
    if (scope_.archive.Reset(path_.str())) {
      section_log(kLogAction, scope_.section, "resetting archive attribute for '%s'", LogSafe(path_).c_str());
    } else {
      section_log(kLogAction, scope_.section, "resetting archive attribute for '%s' failed: %s", LogSafe(path_).c_str(),
                  GetLastErrorText().c_str());
    }
    entry_.SetRemoved(true);
  }

  // A file under the backup name that the section still waits to deliver is
  // no old backup but data of its own: it stays (false, ERROR_FILE_EXISTS).
  bool RemoveOldBackup(const GStr& backup) {
    const GFileEntry* other = scope_.files.Find(BackupName(entry_.name));
    if (other != nullptr && other->active()) {
      platform::SetLastError(platform::kErrorFileExists);
      return false;
    }
    files_.Unlink(backup.str());
    return true;
  }

  void ReplaceFile() {
    if (body_ == nullptr) {
      section_log(kLogAction, scope_.section, "replacefile: no response body to write - file '%s' left as it is",
                  LogSafe(path_).c_str());
      return;
    }
    const GStr backup = BackupName(path_);
    const bool in_place = backup == path_;
    if (!in_place) {
      // Recorded before the rename, which keeps inode, size and time: a crash
      // in between leaves no backup that a restart would take for a new file.
      // Without the record a restart would deliver the backup, the original
      // data, again, and its replacefile would rewrite it in place.
      struct stat original;
      if (!files_.LinkStatus(path_.str(), original) || !RecordWritten(BackupName(entry_.name), original)) {
        platform::SetLastErrorFromErrno(errno);
        section_log(kLogError, scope_.section, "replacefile failed - file '%s' left as it is: %s",
                    LogSafe(path_).c_str(), GetLastErrorText().c_str());
        return;
      }
      bool renamed = RemoveOldBackup(backup);
      if (renamed && !files_.Rename(path_.str(), backup.str())) {
        platform::SetLastErrorFromErrno(errno);
        renamed = false;
      }
      if (!renamed) {
        section_log(kLogError, scope_.section, "replacefile failed - could not rename '%s' to '%s': %s",
                    LogSafe(path_).c_str(), LogSafe(backup).c_str(), GetLastErrorText().c_str());
        return;
      }
    }
    if (!WriteBody(in_place)) {
      section_log(kLogError, scope_.section, "replacefile failed - could not write to '%s': %s", LogSafe(path_).c_str(),
                  GetLastErrorText().c_str());
      return;
    }
    // The file is now the one written here.
    files_.LinkStatus(path_.str(), entry_.status);
    section_log(kLogAction, scope_.section, "replaced contents of file '%s'", LogSafe(path_).c_str());
  }

  // False, with errno set, when the record would not outlive a restart.
  bool RecordWritten(const GStr& name, const struct stat& status) {
    return scope_.settled == nullptr || scope_.settled->Record(name, status);
  }

  // Writes the body to a fresh hidden file beside the path and puts it in
  // place only when complete, so a full disk never leaves a truncated file.
  // In place, it replaces the old file; otherwise it refuses a file that
  // appeared meanwhile under the name. The new file is recorded as the
  // section's own before it takes the name (the rename keeps what is
  // recorded); unrecorded, it does not take it, since a restart would deliver
  // it and its replacefile would put it in place of the backup. A crash
  // before the rename is finished by the next scan (replace_leftover.h).
  bool WriteBody(bool in_place) {
    const std::string path = path_.str();
    const std::string temp = ReplacementPath(path);
    platform::UniqueFd fd = files_.Open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (!fd) return Failed(errno, temp);
    if (!platform::WriteAll(fd.get(), body_ ? body_->view() : std::string_view(), files_) || !files_.Sync(fd.get())) {
      return Failed(errno, temp);
    }
    struct stat written;
    if (!files_.FileStatus(fd.get(), written) || !RecordWritten(entry_.name, written)) return Failed(errno, temp);
    fd.reset();
    return files_.Rename(temp, path, in_place ? 0 : RENAME_NOREPLACE) || Failed(errno, temp);
  }

  bool Failed(int err, const std::string& temp) {
    files_.Unlink(temp);
    platform::SetLastErrorFromErrno(err);
    return false;
  }

  void CopyLog(const GStr& argument) {
    GStr directory;
    if (!ActionDirectory(scope_.directory, argument, directory)) {
      section_log(kLogError, scope_.section, "cannot copy the logfile to '%s': %s", LogSafe(argument).c_str(),
                  GetLastErrorText().c_str());
      return;
    }
    section_log(kLogAction, scope_.section, "copying current logfile to %s", LogSafe(directory).c_str());
    copy_logfile(directory);
  }

  const GActionScope& scope_;
  platform::FileSystem& files_;
  GFileEntry& entry_;
  const GStr* body_;
  const GStr path_;
  Outcome outcome_ = Outcome::kSettled;
};

}  // namespace

GStr BackupName(const GStr& path) {
  int slash = path.ReverseFind('/');
  int dot = path.ReverseFind('.');
  if (dot <= slash) return path + ".bak";
  return path.Left(dot) + ".bak";
}

void RunActions(const GResponseActionList& actions, const GActionScope& scope, GFileEntry& entry, int status,
                const GStr* body) {
  auto first = actions.Find(status, entry.tries);
  if (first == actions.end()) {
    section_log(kLogAction, scope.section, "no action for status %d - ignoring file '%s'", status,
                LogSafe(scope.directory + "/" + entry.name).c_str());
    entry.SetActive(false);
    entry.SetNextTry(0);
    return;
  }
  section_log(kLogConnection, scope.section, "response %d triggers action '%s'", status, LogSafe(first->text).c_str());
  ChainRunner runner(scope, entry, body);
  for (const GResponseAction* action : actions.Chain(first)) {
    if (!runner.Run(*action)) break;
  }
  if (runner.outcome() == Outcome::kSettled) {
    entry.SetActive(false);
    entry.SetNextTry(0);
  }
}
