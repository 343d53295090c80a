// GGlobal::Init: the engine's start-up, in this order, under the global
// mutex:
//   1. libgd's font cache, before any thread draws text (shut down at exit)
//   2. the product name (the event log is syslog: no source to install)
//   3. the settings (LoadSettings); the note that they changed goes
//   4. at the first start the recovery of crashed traces and, when hosted,
//      the start line; after a restart, when hosted, the restart line
//   5. the trace scope of Init on the calling thread's per-thread object
//      (attached before step 2)
//   6. at the first start the password hash's timing (TimePasswordHash)
//   7. the application data file (LoadAppData); the note that it changed goes
//   8. the object cache
//   9. the component registry "/_components.xml"
//  10. (the function registry is the one the function library installed)
//  11. the table lists of every database context
//  12. the background thread (when one is installed), asked to load the
//      tables listed in step 11
//  13-23. the catalogues the default database provides, the log tables, the
//      session store mode and the application scope (gglobal_tables.cpp)
//  24. the MSXML probe: "FreeThreadedDOMDocument" and "XSLTemplate" of the
//      newest MSXML version, through the COM bridge when one is installed
//  25. InitDone; initialised.
// A failure anywhere leaves the engine uninitialised, with the failure's
// report as the halt text and in the error log; a serving engine keeps its
// background thread, which tries the start again on a restart or a change
// of the instance's settings.
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "engine/core/cache/object_cache_layer.h"
#include "engine/core/comlayer/com_cache_layer.h"
#include "engine/foundation/system/engine_version.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/trace/crash_trace_recovery.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/extfuncs/images/gd_image.h"
#include "engine/foundation/errors/console_text.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/text/cexception.h"
#include "engine/foundation/text/path_join.h"

namespace {

constexpr char kComponentsName[] = "/_components.xml";
constexpr char kComponentsFile[] = "_components.xml";
constexpr int kCExceptionTextLimit = 512;

GStr FailureHead(const GStr& class_name) {
  return GStr::Format("Global::Init() caught exception '%.128s':\n", class_name.c_str());
}

// Marks the thread as starting the engine while it lives.
class StartingThread {
 public:
  explicit StartingThread(ThreadErrorState* state) : state_(state), was_starting_(state && state->starting) {
    if (state_) state_->starting = true;
  }
  ~StartingThread() {
    if (state_) state_->starting = was_starting_;
  }
  StartingThread(const StartingThread&) = delete;
  StartingThread& operator=(const StartingThread&) = delete;

 private:
  ThreadErrorState* state_;
  bool was_starting_;
};

}  // namespace

bool GGlobal::Init() {
  if (initialised_.load()) return true;
  GMutex::GLock lock(GetMutex(), std::min(kInitMutexWaitMs, global_wait_ms_));
  if (!lock) return initialised_.load();
  if (initialised_.load()) return true;
  InstallThreadTracerHooks();
  AttachThread();
  // The host tells why its own start failed; a restart's failure has only
  // the logs to tell it.
  const StartingThread starting(restart_count_.load() == 0 ? CurrentThreadErrorState() : nullptr);
  try {
    RunInitSteps();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> failure(raised);
    RecordInitFailure(FailureHead(ExceptionClassName(*failure)) + failure->GetText() + "\n" +
                          failure->GetStackText(),
                      failure->GetText());
  } catch (const CException& failure) {
    const GStr text = GStr::Format("%.*s", kCExceptionTextLimit, failure.what());
    RecordInitFailure(FailureHead(DemangledTypeName(typeid(failure))) + text, text);
  } catch (const std::exception& failure) {
    RecordInitFailure(FailureHead(DemangledTypeName(typeid(failure))) + failure.what(), failure.what());
  }
  if (!initialised_.load()) KeepWatchingAfterFailure();
  return initialised_.load();
}

// A serving engine whose start failed keeps a background thread: a restart
// asked for on the system-information pages, or a change of the instance's
// settings, tries the start again, so that a mended setting brings the
// application back without restarting its host.
void GGlobal::KeepWatchingAfterFailure() {
  if (!serves_instance_ || shutting_down_.load()) return;
  try {
    GetBackgroundThread(true);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> failure(raised);
    failure->Uncount();
  }
}

void GGlobal::RecordInitFailure(const GStr& text, const GStr& reason) {
  start_failed_.store(true);
  {
    std::lock_guard<GCriticalSection> guard(health_lock_);
    if (!halted_.load()) halt_text_ = text;
    start_failure_ = ConsoleText(reason);
  }
  const ThreadErrorState* thread = CurrentThreadErrorState();
  if (thread && thread->starting) {
    GLog::AppendErrorQuietly(text);  // the host tells the console why, once
  } else {
    GLog::AppendError(text);
  }
}

void GGlobal::RunInitSteps() {
  // The thread is attached first, so that a failure while the settings load
  // is reported with the thread's state (its request, its trace).
  StartGdFontCache();
  InstallThreadTracerHooks();
  GThread* thread = AttachThread();
  ReadProductName();
  settings_changed_.store(false);  // what changed is read now
  LoadSettings();
  if (restart_count_.load() == 0) {
    RecoverCrashTraces(GetLogDirectory());
    if (hosted_) WriteStartLine();
  } else if (hosted_) {
    const AppSettings settings = GetSettings();
    GLog::AppendError(GStr::Format("restarted %.128s version %.128s, pid %d\n\tsourcedir \"%.256s\", datafile \"%.256s\"",
                                   module_name_.c_str(), kEngineVersion, static_cast<int>(getpid()),
                                   settings.source_directory.c_str(), settings.data_file.c_str()));
  }

  GTraceModule trace(thread->GetTracer(), "GGlobal::Init");
  if (restart_count_.load() == 0) TimePasswordHash(trace);

  data_changed_.store(false);
  LoadAppData();

  trace.Printf("Initializing common database objects");
  GetCache();
  LoadComponents();
  InitAllTables(false);
  // The listing asked for its tables to be loaded while there was no
  // background thread to hear it: asked again of the thread now running.
  if (BackgroundWorker* bg = GetBackgroundThread(true)) bg->RequestTableRefresh();
  ProbeTables();
  if (ComCacheLayer* com = ComCache()) com->ProbeMSXML(GetSettings().source_directory);

  InitDone();
  start_failed_.store(false);
  initialised_.store(true);
  std::lock_guard<GCriticalSection> guard(health_lock_);
  if (!halted_.load()) halt_text_.Empty();
}

void GGlobal::WriteStartLine() {
  const AppSettings settings = GetSettings();
  GLog::AppendError(GStr::Format(
      "started %.128s version %.128s, pid %d\n\tsourcedir \"%.256s\", datafile \"%.256s\"\n\trunning as: %.256s / "
      "%.256s",
      module_name_.c_str(), kEngineVersion, static_cast<int>(getpid()), settings.source_directory.c_str(),
      settings.data_file.c_str(), GetUserIdentity(false, false).c_str(), GetUserIdentity(true, false).c_str()));
}

// The registry a data file brought, else the one of the source directory. A
// registry that fails to load stays in use (its lookups raise the failure
// again) but is not kept in the cache; one whose page raised an HTTP error
// is dropped.
void GGlobal::LoadComponents() {
  GCache& cache = *GetCache();
  refptr<GCComponents> components = ReadMember(components_);
  if (!components) components = dynamic_cast<GCComponents*>(cache.GetObj(kComponentsName).get());
  const GStr source_directory = GetSettings().source_directory;
  if (!components && !source_directory.IsEmpty()) {
    try {
      components = ObjectCache().MakeComponents(kComponentsName, JoinPath(source_directory, kComponentsFile));
      if (components) {
        components->Flush();
        cache.InsertObj(components);
      }
    } catch (GHttpExc* raised) {
      delete raised;
      components = nullptr;
    } catch (GFatalExc* raised) {
      delete raised;
    }
  }
  std::lock_guard<GCriticalSection> guard(members_lock_);
  components_ = components;
}

void GGlobal::InitDone() {}
