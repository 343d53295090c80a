// EngineTableHost: what the contexts' table directories ask of the running
// engine: the application object's background thread and object cache, and
// the calling thread's request. A thread without an initialised application
// object (start-up holds the global mutex the background pass needs), and
// the background thread itself, have no other thread to load a table for
// them: their lookups load it themselves.
#pragma once

#include "engine/db/table/table_directory_host.h"

class EngineTableHost final : public TableDirectoryHost {
 public:
  // The one every context's directory uses.
  static EngineTableHost& Get();

  void WaitIdle(uint32_t ms, const std::function<void()>& wait) override;
  bool KeepBackgroundThread() override;
  void RequestTableRefresh() override;
  double GetBackgroundRunTime() override;
  void KeepCachedName(const GStr& name) override;
  bool IsRequestActive() override;
};
