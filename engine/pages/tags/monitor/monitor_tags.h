// zmonitor: its body runs while the request holds a named lock shared by
// every request of the engine process (a GCMutex): the mutex ("mutex"), or
// the shared ("readlock") or exclusive ("writelock") side of a
// reader/writer lock.
//
// Attributes: name (expanded; default DefaultBlockName), timeout (a number
// of seconds, default 10; empty: try once), location (literal; default the
// thread's location), maxqueue (a number; with it, a request finding the
// lock held and that many waiting fails at once with Z003) and mode
// (expanded, any case; default "mutex"). A wait that runs out is Z001. Both
// errors carry "name", "location", "file", "line" and the holder
// (GCMutex::AddOwnerInfo) and are raised as GExc.
#pragma once

#include <span>

#include "engine/pages/tags/framework/tag_class.h"
#include "engine/pages/tags/framework/tag_registry.h"

class GCMutex;

class ZMonitor : public TagClass<ZMonitor, ZTag> {
 public:
  enum : size_t { kName = kBaseFieldCount, kTimeout, kLocation, kMaxQueue, kMode, kFieldCount };
  static constexpr TagField kOwnFields[] = {
      {"name", kExpanded,
       "The lock's name, shared by every request of the process; default one of the tag's own (the page, the line "
       "and a number drawn when the page is parsed)."},
      {"timeout", kExpression, "The seconds to wait for the lock (Z001 after them); empty: no wait; below 0: no "
                               "limit.", 0, "10"},
      {"location", kWritten, "What the errors name as the place of the lock; default where the request is.", 13},
      {"maxqueue", kExpression,
       "With the lock held and this many requests waiting already, the request fails at once (Z003).", 13},
      {"mode", kExpanded,
       "`mutex`, or the shared (`readlock`) or exclusive (`writelock`) side of a reader-writer lock; any case.", 34,
       "mutex"}};
  static constexpr TagSchema kSchema{"ZMonitor", &ZTag::kSchema, kOwnFields};

  // A new tag gets its default name; a copy keeps its source's.
  ZMonitor(GPagePart* parent, const TagSchema& schema = kSchema);
  ZMonitor(GPageTree& tree, const TagSchema& schema = kSchema);
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override;
  void GenerateOutput(GHttpRequest& request) override;

 private:
  enum class Mode { kMutex, kReadLock, kWriteLock };
  Mode EvalMode(GHttpRequest& request) const;
  // Z001 or Z003 with the tag's and the holder's details.
  [[noreturn]] void RaiseResourceError(int number, const GStr& name, const GStr& location, GCMutex& mutex) const;
  // Runs the body with `mutex` recorded as held by the request.
  void RunOwned(GHttpRequest& request, GCMutex& mutex, const GStr& location);
};

// The family's factory table.
std::span<const TagEntry> MonitorTags();
