#include "service/actions/action_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/foundation/system/system_texts.h"
#include "platform/clock.h"
#include "platform/file_bytes.h"
#include "platform/file_move.h"
#include "platform/last_error.h"
#include "platform/path_map.h"
#include "platform/unique_fd.h"
#include "engine/foundation/text/log_safe.h"
#include "service/actions/path_dirs.h"
#include "service/config/action_directory.h"
#include "service/queue/section_beep.h"
#include "service/log/service_log.h"

namespace {

constexpr int kRetryAfterFailedMove = 300;  // seconds
constexpr int kPauseAfterBeep = 100;        // ms

time_t Now() { return static_cast<time_t>(platform::CurrentClock().NowSeconds()); }


// How a chain ended for the entry.
enum class Outcome { kSettled, kDueAgain };

void DueAgain(GFileEntry& entry, int seconds) {
  entry.active = true;
  entry.next_try = Now() + seconds;
}

// The name part of a relative entry name.
GStr BaseName(const GStr& name) {
  int slash = name.ReverseFind('/');
  return slash < 0 ? name : name.Mid(slash + 1);
}

class ChainRunner {
 public:
  ChainRunner(const GActionScope& scope, GFileEntry& entry, const GStr* body)
      : scope_(scope), entry_(entry), body_(body), section_(scope.section.c_str()),
        path_(scope.directory + "/" + entry.name) {}

  // Runs one action; false ends the chain.
  bool Run(const GResponseAction& action) {
    switch (action.action) {
      case GActionKind::kIgnore:
        log_message(2, "In %s: ignoring file '%s'", section_, LogSafe(path_).c_str());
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
        log_message(2, "In %s: retrying file '%s' after %d seconds", section_, LogSafe(path_).c_str(), action.number1);
        DueAgain(entry_, action.number1);
        outcome_ = Outcome::kDueAgain;
        return false;
      case GActionKind::kBeep:
        SectionBeep(scope_.beeper, scope_.section, action.number2, action.number1);
        if (scope_.beeper) scope_.beeper->Pause(kPauseAfterBeep);
        return true;
      case GActionKind::kFlush:
        for (GFileEntry& file : scope_.files) {
          file.active = true;
          file.next_try = Now();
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
    if (lstat(path_.c_str(), &now) != 0) return false;  // gone: the action reports it
    const struct stat& sent = entry_.status;
    if (now.st_dev == sent.st_dev && now.st_ino == sent.st_ino && now.st_size == sent.st_size &&
        now.st_mtim.tv_sec == sent.st_mtim.tv_sec && now.st_mtim.tv_nsec == sent.st_mtim.tv_nsec) {
      return false;
    }
    log_message(0, "In %s: file '%s' changed after it was sent - delivering it again", section_,
                LogSafe(path_).c_str());
    DueAgain(entry_, scope_.initialdelay);
    outcome_ = Outcome::kDueAgain;
    return true;
  }

  void Delete() {
    if (unlink(path_.c_str()) != 0) {
      platform::SetLastErrorFromErrno(errno);
      log_message(2, "In %s: removing of file '%s' failed: %s", section_, LogSafe(path_).c_str(),
                  GetLastErrorText().c_str());
    } else {
      log_message(2, "In %s: removing file '%s'", section_, LogSafe(path_).c_str());
    }
    entry_.removed = true;
  }

  bool Move(const GStr& argument) {
    // Only the configured directory is a pattern: the name follows it as the
    // bytes it is, so a "%" or "\" in it stays part of the name.
    GStr directory;
    GStr target;
    bool ready = ActionDirectory(scope_.directory, argument, directory) && create_path_dirs(directory);
    if (ready) {
      target = directory + (scope_.preservedirs ? entry_.name : BaseName(entry_.name));
      ready = create_dirs_of(target);
    }
    if (!ready) {
      log_message(0, "In %s: cannot move file '%s' to '%s' (retrying in %d seconds)", section_, LogSafe(path_).c_str(),
                  LogSafe(target.IsEmpty() ? argument : target).c_str(), kRetryAfterFailedMove);
      return MoveFailed();
    }
    // Never over an existing file: the first free name of target, target.1, ...
    GStr candidate = target;
    for (int n = 1; !platform::MoveFileNoReplace(path_.str(), candidate.str()); ++n) {
      if (platform::GetLastError() != platform::kErrorFileExists) {
        log_message(0, "In %s: moving file '%s' to '%s' failed: %s (retrying in %d seconds)", section_,
                    LogSafe(path_).c_str(), LogSafe(candidate).c_str(), GetLastErrorText().c_str(),
                    kRetryAfterFailedMove);
        return MoveFailed();
      }
      candidate = GStr::Format("%s.%d", target.c_str(), n);
    }
    log_message(2, "In %s: moving file '%s' to '%s'", section_, LogSafe(path_).c_str(), LogSafe(candidate).c_str());
    entry_.removed = true;
    return true;
  }

  bool MoveFailed() {
    DueAgain(entry_, kRetryAfterFailedMove);
    outcome_ = Outcome::kDueAgain;
    return false;
  }

  void ResetArchive() {
    if (scope_.archive.Reset(path_.str())) {
      log_message(2, "In %s: resetting archive attribute for '%s'", section_, LogSafe(path_).c_str());
    } else {
      log_message(2, "In %s: resetting archive attribute for '%s' failed: %s", section_, LogSafe(path_).c_str(),
                  GetLastErrorText().c_str());
    }
    entry_.removed = true;
  }

  // A file under the backup name that the section still waits to deliver is
  // no old backup but data of its own: it stays (false, ERROR_FILE_EXISTS).
  bool RemoveOldBackup(const GStr& backup) {
    const GFileEntry* other = scope_.files.Find(BackupName(entry_.name));
    if (other != nullptr && other->active) {
      platform::SetLastError(platform::kErrorFileExists);
      return false;
    }
    unlink(backup.c_str());
    return true;
  }

  void ReplaceFile() {
    const GStr backup = BackupName(path_);
    const bool in_place = backup == path_;
    if (!in_place) {
      bool renamed = RemoveOldBackup(backup);
      if (renamed && rename(path_.c_str(), backup.c_str()) != 0) {
        platform::SetLastErrorFromErrno(errno);
        renamed = false;
      }
      if (!renamed) {
        log_message(0, "In %s: replacefile failed - could not rename '%s' to '%s': %s", section_,
                    LogSafe(path_).c_str(), LogSafe(backup).c_str(), GetLastErrorText().c_str());
        return;
      }
    }
    if (!WriteBody(in_place)) {
      log_message(0, "In %s: replacefile failed - could not write to '%s': %s", section_, LogSafe(path_).c_str(),
                  GetLastErrorText().c_str());
      return;
    }
    lstat(path_.c_str(), &entry_.status);  // the file is now the one written here
    log_message(2, "In %s: replaced contents of file '%s'", section_, LogSafe(path_).c_str());
  }

  // Writes the body to a fresh hidden file beside the path and puts it in
  // place only when complete, so a full disk never leaves a truncated file.
  // In place, it replaces the old file; otherwise it refuses a file that
  // appeared meanwhile under the name.
  bool WriteBody(bool in_place) {
    int slash = path_.ReverseFind('/');
    const GStr temp = path_.Left(slash + 1) + "." + path_.Mid(slash + 1) + ".kestro-replace";
    platform::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return Failed(errno, temp);
    if (!platform::WriteAll(fd.get(), body_ ? body_->view() : std::string_view()) || fsync(fd.get()) != 0) {
      return Failed(errno, temp);
    }
    fd.reset();
    int rc = in_place ? rename(temp.c_str(), path_.c_str())
                      : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    return rc == 0 || Failed(errno, temp);
  }

  static bool Failed(int err, const GStr& temp) {
    unlink(temp.c_str());
    platform::SetLastErrorFromErrno(err);
    return false;
  }

  void CopyLog(const GStr& argument) {
    GStr directory;
    if (!ActionDirectory(scope_.directory, argument, directory)) {
      log_message(0, "In %s: cannot copy the logfile to '%s': %s", section_, LogSafe(argument).c_str(),
                  GetLastErrorText().c_str());
      return;
    }
    log_message(2, "In %s: copying current logfile to %s", section_, LogSafe(directory).c_str());
    copy_logfile(directory);
  }

  const GActionScope& scope_;
  GFileEntry& entry_;
  const GStr* body_;
  const char* section_;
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
  const char* section = scope.section.c_str();
  auto first = actions.Find(status, entry.tries);
  if (first == actions.end()) {
    log_message(2, "In %s: no action for status %d - ignoring file '%s'", section, status,
                LogSafe(scope.directory + "/" + entry.name).c_str());
    entry.active = false;
    entry.next_try = 0;
    return;
  }
  log_message(5, "In %s: response %d triggers action '%s'", section, status, LogSafe(first->text).c_str());
  ChainRunner runner(scope, entry, body);
  for (const GResponseAction* action : actions.Chain(first)) {
    if (!runner.Run(*action)) break;
  }
  if (runner.outcome() == Outcome::kSettled) {
    entry.active = false;
    entry.next_try = 0;
  }
}
