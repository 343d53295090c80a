/*
 * Collects the names of changed files from directory events until the background thread takes
 * them. Drain makes the platform watch deliver its waiting events to OnChange, which keeps those
 * that Records accepts for this kind of directory. The list has no lock, so all calls must come
 * from one thread.
 */
#include "engine/core/background/change_watch.h"

#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"

void ChangeWatch::Start(const GStr& directory) {
  // The second test lets every pass call this again: an open watch is left alone and a closed one
  // is retried.
  if (directory.IsEmpty() || watch_.IsWatching()) return;
  if (watch_.Open(directory.c_str(), kind_ == Kind::kSource)) return;
  GLog::AppendError(GStr::Format("Background thread: Cannot monitor %s directory %s for changes:\n\tReason: %s",
                                 kind_ == Kind::kSource ? "source" : "shared", directory.c_str(),
                                 GetLastErrorText().c_str()));
}

void ChangeWatch::Drain() {
  GTraceModule trace(ThreadTracer(), kind_ == Kind::kSource ? "BackgroundThread::SrcDirChanged"
                                                            : "BackgroundThread::SharedDirChanged");
  watch_.Drain();
}

// Renaming a.htm to b.htm records "/a.htm" in a source directory but "/b.htm" in the shared one.
bool ChangeWatch::Records(platform::DirWatch::Action action) const {
  using Action = platform::DirWatch::Action;
  if (kind_ == Kind::kSource) {
    return action == Action::kRemoved || action == Action::kModified || action == Action::kRenamedOldName;
  }
  // A marker moved into place is as new as one written there.
  return action == Action::kAdded || action == Action::kModified || action == Action::kRenamedNewName;
}

void ChangeWatch::OnChange(platform::DirWatch::Action action, std::string_view name) {
  if (!Records(action)) return;
  std::string line = "/" + std::string(name);
  TraceLine("Detected change in file '%s'", line.c_str());
  pending_.push_back(std::move(line));
}

std::vector<std::string> ChangeWatch::TakePending() {
  std::vector<std::string> taken;
  // The swap leaves the member empty, so names recorded again while the caller walks the result go
  // to the next batch.
  taken.swap(pending_);
  return taken;
}
