#include "service/app/run_service.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/machine/beeper.h"
#include "platform/machine/heap_tuning.h"
#include "platform/drives/drive_system.h"
#include "platform/events/event_loop.h"
#include "platform/service/instance_lock.h"
#include "platform/machine/memory_status.h"
#include "platform/registry/registry_store.h"
#include "service/app/card_downloader.h"
#include "service/app/main_loop.h"
#include "service/app/out_of_memory.h"
#include "service/app/service_boundary.h"
#include "service/app/service_control.h"
#include "service/app/system_dump.h"
#include "service/config/service_settings.h"
#include "service/delivery/factory/delivery_factory.h"
#include "service/delivery/internal/internal_engine.h"
#include "service/log/service_log.h"
#include "service/sections/section_collect.h"
#include "service/sections/section_drives.h"
#include "service/sections/section_registry.h"

namespace {

int MemoryLoad() {
  platform::MemoryStatus status;
  return platform::GetMemoryStatus(status) ? status.load_percent : -1;
}

// The engine of the internal URLs, when a section has one; a drive's
// template too, whose sections come later. The active sections name the
// application, else the first template that has an internal URL.
std::unique_ptr<GInternalEngine> StartInternalEngine(const GSectionLists& sections,
                                                     const std::function<void()>& request_exit) {
  if (!any_internal_section(sections)) return nullptr;
  GStr application = get_internal_app(sections);
  for (const auto& section : sections.volume) {
    if (application.IsEmpty() && section->config().DeliversTo("internal")) {
      application = section->config().destination.host;
    }
  }
  return std::make_unique<GInternalEngine>(application, request_exit);
}

// What an active section needs to work, at start-up and when its drive
// arrives: its socket served by the loop, and its files collected.
void StartSection(GSection& section, platform::EventLoop& events, platform::Beeper* speaker, GDriveMonitor& drives) {
  section.WatchSocket(events);
  CollectFiles(section, events, speaker, drives);
}

// Two processes serving one name from one registry store would deliver every
// file twice and trip over each other's moves. The lock sits beside the state
// file, so services on other stores (and tests) do not meet.
std::unique_ptr<platform::InstanceLock> LockInstance(const GStr& name) {
  GStr lower = name;
  lower.MakeLower();
  const std::string path = platform::RegistryStore::Default().paths().state + "." + lower.c_str() + ".running";
  auto lock = std::make_unique<platform::InstanceLock>(path);
  if (lock->state() == platform::InstanceLock::State::kTaken) {
    throw GStr::Format("%s is already running on this registry store (lock file '%s')", name.c_str(),
                       LogSafe(GStr(path.c_str())).c_str());
  }
  if (lock->state() == platform::InstanceLock::State::kUnavailable) {
    log_message(kLogError, "Cannot make sure that %s runs only once: lock file '%s': %s", name.c_str(),
                LogSafe(GStr(path.c_str())).c_str(), GetLastErrorText().c_str());
  }
  return lock;
}

// The loop, the speaker and the drives outlive the sections, which they serve.
void Serve(const GStr& name, GSectionLists& sections, std::unique_ptr<GInternalEngine>& engine,
           const std::function<void()>& engine_exit, platform::EventLoop& events, platform::Beeper* speaker,
           GDriveMonitor& drives) {
  read_settings(name);
  std::string heap_failure;
  if (!platform::TuneHeap(heap_failure)) log_message(kLogError, "Cannot tune the heap: %s", heap_failure.c_str());
  const std::unique_ptr<platform::InstanceLock> instance = LockInstance(name);
  const std::unique_ptr<GCardReader> cards = StartCardDownloader(TheServiceSettings(), speaker);
  load_sections(sections, ServiceKeyPath(name), TheServiceSettings().section_names);
  check_udp_destinations(sections);
  const int count = static_cast<int>(sections.active.size() + sections.volume.size());
  log_message(kLogInfo, "Monitoring %d director%s", count, count == 1 ? "y" : "ies");
  engine = StartInternalEngine(sections, engine_exit);

  CreateStopEvent();
  if (!events.valid()) {
    throw GStr::Format("Cannot create the event loop: %s", GetLastErrorText().c_str());
  }
  const GStartSection start = [&](GSection& section) { StartSection(section, events, speaker, drives); };
  for (const auto& section : sections.active) start(*section);
  GDriveSections drive_sections(sections, start);
  drives.WatchChanges(events);
  report_service_status(ServiceStatus::kRunning, 0);

  GMainLoopParts parts;
  // Closing a file that is not open costs nothing, so a set pattern counts as open.
  parts.log_is_open = [] { return !TheServiceLog().FilePattern().IsEmpty(); };
  parts.close_log = close_logfile;
  parts.memory_load = MemoryLoad;
  parts.dump_system_info = dump_system_info;
  parts.detect_drive_changes = [&] { return drives.DetectChanges(drive_sections); };
  GMainLoop loop(sections, events, *StopEvent(), std::move(parts));
  loop.Run();
}

}  // namespace

bool run_service(const GStr& name) {
  install_out_of_memory_handler();
  platform::EventLoop events;
  std::unique_ptr<platform::Beeper> speaker = platform::MakeSpeakerBeeper();
  std::unique_ptr<platform::DriveSystem> drive_system = platform::CreateSystemDriveSystem();
  GDriveMonitor drives(*drive_system);
  GSectionLists sections;
  std::unique_ptr<GInternalEngine> engine;
  // An operator's "exit" on the engine's restart page stops the service in
  // order and ends it as failed, so that the service manager starts it again.
  std::atomic<bool> exit_asked{false};
  const auto engine_exit = [&exit_asked] {
    exit_asked.store(true);
    log_message(kLogError, "The Strovane engine asked for a restart of the process");
    if (platform::Event* stop = StopEvent()) stop->Set();
  };
  const bool stopped_cleanly =
      RunProtected([&] { Serve(name, sections, engine, engine_exit, events, speaker.get(), drives); });
  CloseDeliveryKinds();
  delete_all_sections(sections);
  engine.reset();
  remove_out_of_memory_handler();
  log_message(kLogError, "### %s exits ###", name.c_str());
  close_logfile();
  return stopped_cleanly && !exit_asked.load();
}
