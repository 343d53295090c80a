/*
 * Walks the numeric directories of a proc tree and builds one record for each process with a
 * resident size. The memory figures come from the status text, the name from the exe link or,
 * failing that, from comm.
 */
#include "platform/process/process_list.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "platform/files/text_file.h"

namespace platform {
namespace {

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

std::string ProcessName(const std::string& dir) {
  char target[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<size_t>(n));
    // The kernel adds this suffix once the running executable's file is unlinked: "/usr/bin/foo
    // (deleted)" must still give "foo".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
      path.resize(path.size() - deleted.size());
    }
    return path.substr(path.rfind('/') + 1);
  }
  std::string comm;
  if (!ReadTextFile(dir + "/comm", comm)) return {};
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

}  // namespace

std::vector<ProcessInfo> ListProcesses(const std::string& proc_root, size_t limit) {
  std::vector<ProcessInfo> processes;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(proc_root.c_str()), ::closedir);
  if (!dir) return processes;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Counts only the records kept, so skipped entries do not use up the limit.
    if (processes.size() >= limit) break;
    if (!IsNumber(entry->d_name)) continue;
    const std::string path = proc_root + "/" + entry->d_name;
    std::string status;
    if (!ReadTextFile(path + "/status", status)) continue;  // ended meanwhile
    const int64_t resident = KilobyteField(status, "VmRSS");
    if (resident < 0) continue;  // a kernel thread
    ProcessInfo info;
    info.pid = std::stol(entry->d_name);
    info.name = ProcessName(path);
    info.working_set = static_cast<uint64_t>(resident);
    const int64_t anonymous = KilobyteField(status, "RssAnon");
    const int64_t swapped = KilobyteField(status, "VmSwap");
    // A negative value counts as 0; it would otherwise lower the sum or wrap to a huge number in
    // the cast.
    info.private_bytes = static_cast<uint64_t>((anonymous > 0 ? anonymous : 0) + (swapped > 0 ? swapped : 0));
    processes.push_back(std::move(info));
  }
  return processes;
}

}  // namespace platform
