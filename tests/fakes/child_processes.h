// The processes whose parent is this one (zombies included): after a helper
// program was killed at its time limit, none may be left.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

inline std::set<int> ChildProcesses() {
  std::set<int> children;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    const int pid = atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0 && atoi(line.c_str() + 5) == getpid()) children.insert(pid);
    }
  }
  if (proc != nullptr) closedir(proc);
  return children;
}
