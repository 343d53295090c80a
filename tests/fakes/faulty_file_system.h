// A file system that fails on cue, for the tests of what must never lose a
// file: every call goes to the real file system unless a fault is set for it.
//
//   FaultyFileSystem files;
//   files.Fail(FaultyFileSystem::kRename, EXDEV);  // the next rename: across file systems
//   files.Fail(FaultyFileSystem::kRename, EIO);    // and the one after it: an I/O error
//   files.Fail(FaultyFileSystem::kSync, EIO);      // the next fsync
//   files.LimitWrites(3);                          // every write takes 3 bytes at most
//   files.FillDiskAfter(10);                       // 10 more bytes fit, then ENOSPC
//   files.Fail(FaultyFileSystem::kSetAttribute, ENOTSUP, 0, FaultyFileSystem::kAlways);  // no xattrs
//   files.ReportFreeSpace(4096);                   // statvfs: 4096 bytes free wherever asked
//   files.DieAt(FaultyFileSystem::kRename, 1);     // the process ends at the second rename
//   files.Before(FaultyFileSystem::kStatus, act);  // the next stat waits for act() to return
//
// Faults of one call are taken in the order they were set.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/files/file_system.h"

class FaultyFileSystem final : public platform::FileSystem {
 public:
  enum Call {
    kOpen, kRead, kWrite, kSync, kFileStatus, kStatus, kLinkStatus, kRename, kLink, kUnlink, kMakeDirectory,
    kSetTimes, kGetAttribute, kSetAttribute, kFreeSpace, kLinkFile,
  };
  static constexpr int kAlways = -1;
  // The exit status of a process that DieAt ended.
  static constexpr int kDiedExitCode = 86;

  // After `pass` more calls of `call` that go through, `times` of them fail
  // with `error` (kAlways: every one from then on).
  void Fail(Call call, int error, int pass = 0, int times = 1);
  // Every write writes at most `bytes` bytes: a short write.
  void LimitWrites(size_t bytes) { write_limit_ = bytes; }
  // `bytes` more bytes fit on the disk: the write that reaches beyond them
  // writes what fits, the next fails with ENOSPC.
  void FillDiskAfter(size_t bytes) {
    disk_full_ = true;
    space_left_ = bytes;
  }
  // After `pass` more calls of `call` that go through, the process ends at
  // the next one before it is made (_exit, as a kill -9 ends it: nothing
  // after it is done, nothing is cleaned up). For a child process playing a
  // program that crashes there.
  void DieAt(Call call, int pass = 0) { deaths_[call] = pass; }
  // The next call of `call` runs `action` first, once: another thread can
  // act in the middle of the caller's work. The action may call this file
  // system (not to trigger itself again).
  void Before(Call call, std::function<void()> action) { actions_[call] = std::move(action); }
  // FreeSpace reports `bytes` for every path that exists.
  void ReportFreeSpace(uint64_t bytes) { free_space_ = bytes; }
  // How many calls of `call` were made, failed ones included.
  int Calls(Call call) const;

  platform::UniqueFd Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  bool Sync(int fd) override;
  bool FileStatus(int fd, struct stat& status) override;
  bool Status(const std::string& path, struct stat& status) override;
  bool LinkStatus(const std::string& path, struct stat& status) override;
  bool Rename(const std::string& from, const std::string& to, unsigned flags) override;
  bool Link(const std::string& from, const std::string& to) override;
  bool LinkFile(int fd, const std::string& to) override;
  bool Unlink(const std::string& path) override;
  bool MakeDirectory(const std::string& path, mode_t mode) override;
  bool SetTimes(int fd, const struct timespec times[2]) override;
  // kGetAttribute fails both: the file system keeps no attributes either way.
  bool GetAttribute(int fd, const char* name, std::string& value) override;
  bool GetLinkAttribute(const std::string& path, const char* name, std::string& value) override;
  bool SetAttribute(int fd, const char* name, const std::string& value) override;
  bool FreeSpace(const std::string& path, uint64_t& bytes) override;

 private:
  struct Fault {
    int error;
    int pass;
    int times;
  };
  // Counts the call; true, with errno set, when it is to fail.
  bool Fails(Call call);
  static platform::FileSystem& Real() { return platform::RealFileSystem(); }

  std::map<Call, std::deque<Fault>> faults_;
  std::map<Call, std::function<void()>> actions_;
  std::map<Call, int> deaths_;  // calls that go through first
  std::map<Call, int> calls_;
  size_t write_limit_ = 0;  // 0: none
  bool disk_full_ = false;
  size_t space_left_ = 0;
  std::optional<uint64_t> free_space_;
};
