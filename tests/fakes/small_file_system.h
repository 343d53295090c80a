// A small file system of a test's own, to fill: a tmpfs of a given size
// mounted (as root) on a directory, unmounted (lazily, should a program
// still hold a file there) at the end of the test.
//
//   SmallFileSystem disk(dir / "logs", 1024 * 1024);
//   if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
//   disk.Fill();  ... writes there fail with ENOSPC ...  disk.Free();
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process/process_run.h"

class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& mount_point, size_t bytes) : mount_point_(mount_point) {
    if (geteuid() != 0) {
      why_ = "needs root to mount a small file system";
      return;
    }
    const platform::ProcessResult mounted = platform::RunProcess(
        {"/usr/bin/mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes), "tmpfs", mount_point_}, 30000);
    if (!mounted.Succeeded()) {
      why_ = "cannot mount a tmpfs (exit " + std::to_string(mounted.exit_code) + "): " + mounted.output;
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) platform::RunProcess({"/usr/bin/umount", "--lazy", mount_point_}, 30000);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  const std::string& unavailable() const { return why_; }

  // Takes every free byte into one file, so that no file there can grow by
  // another page (the pages already begun keep their room).
  void Fill() const {
    const int fd = open(FillerPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(65536, 'f');
    for (size_t piece = block.size(); piece > 0; piece /= 2) {
      while (write(fd, block.data(), piece) == static_cast<ssize_t>(piece)) {
      }
    }
    close(fd);
  }
  void Free() const { unlink(FillerPath().c_str()); }

 private:
  std::string FillerPath() const { return mount_point_ + "/.filler"; }

  std::string mount_point_;
  bool mounted_ = false;
  std::string why_;
};
