#include "tests/fakes/faulty_file_system.h"

#include <unistd.h>

#include <cerrno>

void FaultyFileSystem::Fail(Call call, int error, int pass, int times) {
  faults_[call].push_back({error, pass, times});
}

int FaultyFileSystem::Calls(Call call) const {
  auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

bool FaultyFileSystem::Fails(Call call) {
  ++calls_[call];
  if (auto action = actions_.find(call); action != actions_.end()) {
    const std::function<void()> run = std::move(action->second);
    actions_.erase(action);
    run();
  }
  if (auto death = deaths_.find(call); death != deaths_.end() && death->second-- == 0) _exit(kDiedExitCode);
  std::deque<Fault>& queue = faults_[call];
  if (queue.empty()) return false;
  Fault& next = queue.front();
  if (next.pass > 0) {
    --next.pass;
    return false;
  }
  errno = next.error;
  if (next.times != kAlways && --next.times == 0) queue.pop_front();
  return true;
}

platform::UniqueFd FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return Fails(kOpen) ? platform::UniqueFd() : Real().Open(path, flags, mode);
}

ssize_t FaultyFileSystem::Read(int fd, void* buffer, size_t size) {
  return Fails(kRead) ? -1 : Real().Read(fd, buffer, size);
}

ssize_t FaultyFileSystem::Write(int fd, const void* data, size_t size) {
  if (Fails(kWrite)) return -1;
  if (write_limit_ > 0 && size > write_limit_) size = write_limit_;
  if (disk_full_) {
    if (space_left_ == 0 && size > 0) {
      errno = ENOSPC;
      return -1;
    }
    if (size > space_left_) size = space_left_;
  }
  const ssize_t written = Real().Write(fd, data, size);
  if (disk_full_ && written > 0) space_left_ -= static_cast<size_t>(written);
  return written;
}

bool FaultyFileSystem::Sync(int fd) { return !Fails(kSync) && Real().Sync(fd); }

bool FaultyFileSystem::FileStatus(int fd, struct stat& status) {
  return !Fails(kFileStatus) && Real().FileStatus(fd, status);
}

bool FaultyFileSystem::Status(const std::string& path, struct stat& status) {
  return !Fails(kStatus) && Real().Status(path, status);
}

bool FaultyFileSystem::LinkStatus(const std::string& path, struct stat& status) {
  return !Fails(kLinkStatus) && Real().LinkStatus(path, status);
}

bool FaultyFileSystem::Rename(const std::string& from, const std::string& to, unsigned flags) {
  return !Fails(kRename) && Real().Rename(from, to, flags);
}

bool FaultyFileSystem::Link(const std::string& from, const std::string& to) {
  return !Fails(kLink) && Real().Link(from, to);
}

bool FaultyFileSystem::LinkFile(int fd, const std::string& to) {
  return !Fails(kLinkFile) && Real().LinkFile(fd, to);
}

bool FaultyFileSystem::Unlink(const std::string& path) { return !Fails(kUnlink) && Real().Unlink(path); }

bool FaultyFileSystem::MakeDirectory(const std::string& path, mode_t mode) {
  return !Fails(kMakeDirectory) && Real().MakeDirectory(path, mode);
}

bool FaultyFileSystem::SetTimes(int fd, const struct timespec times[2]) {
  return !Fails(kSetTimes) && Real().SetTimes(fd, times);
}

bool FaultyFileSystem::GetAttribute(int fd, const char* name, std::string& value) {
  return !Fails(kGetAttribute) && Real().GetAttribute(fd, name, value);
}

bool FaultyFileSystem::GetLinkAttribute(const std::string& path, const char* name, std::string& value) {
  return !Fails(kGetAttribute) && Real().GetLinkAttribute(path, name, value);
}

bool FaultyFileSystem::SetAttribute(int fd, const char* name, const std::string& value) {
  return !Fails(kSetAttribute) && Real().SetAttribute(fd, name, value);
}

bool FaultyFileSystem::FreeSpace(const std::string& path, uint64_t& bytes) {
  if (Fails(kFreeSpace) || !Real().FreeSpace(path, bytes)) return false;
  if (free_space_) bytes = *free_space_;
  return true;
}
