// The application object's configuration: loading the settings, what it
// answers the foundation (ApplicationHooks) and the tracer from them, and
// the product name.
#include <mutex>

#include "engine/core/crash/processor_exception_handler.h"
#include "engine/core/global/gglobal.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/settings/gsettings.h"
#include "engine/foundation/system/timed_file_probes.h"
#include "platform/machine/machine.h"
#include "platform/net/mailslot.h"

namespace {

// Loads the configuration into one AppSettings value, publishes it under members_lock_ and then
// builds the access list and file store that depend on it. Readers get their answers through
// ReadMember or atomics, so a reload can run beside them. LoadSettings must come before anything
// that relies on configured paths or limits. The parameter lookup and the product name work apart
// from it: the first reads the params_ catalogue, the second the registry.
constexpr int kSourceProbeSeconds = 5;

// Copies member by member, so a new setting reaches the engine only when it is added here too.
// Some names differ between the two sides, such as key_path and settings_key.
AppSettings CopySettings(const GSettings& loaded) {
  AppSettings settings;
  settings.settings_key = loaded.key_path;
  settings.source_directory = loaded.source_directory;
  settings.data_file = loaded.data_file;
  settings.auto_reload = loaded.auto_reload;
  settings.rrdtool = loaded.rrdtool;
  settings.log_directory = loaded.log_directory;
  settings.request_log_path = loaded.request_log_path;
  settings.error_log_path = loaded.error_log_path;
  settings.trace_options = loaded.trace_options;
  settings.user_limit = loaded.user_limit;
  settings.rfs_directory = loaded.rfs_directory;
  settings.rfs_quota = loaded.rfs_quota;
  settings.shared_directory = loaded.shared_directory;
  settings.mailslot_directory = loaded.mailslot_directory;
  settings.sysinfo_acl_text = loaded.sysinfo_acl;
  settings.contexts_key = loaded.database_contexts_key_path;
  settings.default_context = loaded.default_context;
  settings.zorur_ident = loaded.zorur_ident;
  settings.strip_whitespace = loaded.strip_whitespace;
  settings.clipboard = loaded.clipboard;
  settings.directory_authentication = loaded.directory_authentication;
  settings.data_file_signature = loaded.data_file_signature;
  settings.data_file_key = loaded.data_file_key;
  return settings;
}

}  // namespace

// If loading throws, no member has been touched yet and the previous settings stay in force. The
// settings and the access list are replaced in two separate locked steps, so a reader in between
// can see new settings with the old list.
void GGlobal::LoadSettings() {
  // Hosted, the configuration is checked strictly and "run as" logs on
  // (handing the account to SetRunAs).
  refptr<GSettings> loaded = new GSettings(
      module_name_.c_str(), hosted_ ? SettingsFaults::Mode::kRaise : SettingsFaults::Mode::kPass, hosted_);
  AppSettings settings = CopySettings(*loaded);
  // A source directory that fails the probe is emptied in the local copy, before publication, so
  // readers of settings_ do not see the rejected path.
  if (!hosted_ && !settings.source_directory.IsEmpty() &&
      !IsDirectory(settings.source_directory.c_str(), kSourceProbeSeconds)) {
    settings.source_directory.Empty();
  }
  {
    std::lock_guard<GCriticalSection> guard(members_lock_);
    settings_ = settings;
    // This atomic copy lets GetTraceOptions answer without taking members_lock_.
    trace_options_.store(settings.trace_options);
  }
  UpdateProcessorExceptionLog();  // a fault's report goes to the error log named now
  // Told once the settings name the error log, as are the sysinfo list's
  // entries that cannot match what they seem to name.
  for (const GStr& note : loaded->notes) GLog::AppendError(note);
  // Filled completely before it is swapped in; a reader still holding the old list keeps it alive
  // through its shared_ptr.
  auto acl = std::make_shared<HostAcl>();
  acl->Add(settings.sysinfo_acl_text.c_str());
  platform::SetMailslotDirectory(settings.mailslot_directory.str());
  // The comparison below dereferences rfs_store_, so a store must already be in place before the
  // first load.
  auto store = std::make_shared<RfsStore>(settings.rfs_directory, settings.rfs_quota);
  {
    std::lock_guard<GCriticalSection> guard(members_lock_);
    sysinfo_acl_ = std::move(acl);
    // A reload keeps the store (and its counter) while its settings stay.
    if (rfs_store_->Root() != store->Root() || rfs_store_->Quota() != store->Quota()) rfs_store_ = std::move(store);
  }
  if (!settings.data_file.IsEmpty() && (settings.trace_options & kTraceUnbuffered) != 0) {
    GLog::AppendError("Warning: tracing is using unbuffered writes - this can affect performance!");
  }
}

// The caller gets its own copy, which does not follow a later LoadSettings.
AppSettings GGlobal::GetSettings() { return ReadMember(settings_); }

AppTableFlags GGlobal::GetTableFlags() { return ReadMember(table_flags_); }

std::shared_ptr<const HostAcl> GGlobal::GetSysinfoAcl() { return ReadMember(sysinfo_acl_); }

std::shared_ptr<RfsStore> GGlobal::GetRfsStore() { return ReadMember(rfs_store_); }

refptr<GTSScope> GGlobal::GetApplicationScope() { return ReadMember(application_scope_); }

// Reset clears this member and the three read next, so callers must expect null, as GetParameter
// does. A refptr already handed out keeps its object alive.
refptr<GCComponents> GGlobal::GetComponents() { return ReadMember(components_); }

refptr<GCIdentity> GGlobal::GetIdentities() { return ReadMember(identities_); }

refptr<GCParam> GGlobal::GetParams() { return ReadMember(params_); }

refptr<GCErrors> GGlobal::GetErrorTexts() { return ReadMember(error_texts_); }

GStr GGlobal::GetLogDirectory() { return ReadMember(settings_.log_directory); }

int32_t GGlobal::GetTraceOptions() {
  // A negative override means none is set, while 0 is a real override: with stored options 5, an
  // override of -1 gives 5 and an override of 0 gives 0.
  const int32_t override_options = trace_options_override_.load();
  return override_options >= 0 ? override_options : static_cast<int32_t>(trace_options_.load());
}

GStr GGlobal::GetErrorLogPattern() { return ReadMember(settings_.error_log_path); }

GStr GGlobal::GetClipboardStore() { return ReadMember(settings_.clipboard); }

GStr GGlobal::GetRequestLogPattern() { return ReadMember(settings_.request_log_path); }

// Null until SetRunAs has stored credentials; after that it points at the member itself, not at a
// copy.
const RunAsCredentials* GGlobal::GetRunAs() {
  std::lock_guard<GCriticalSection> guard(members_lock_);
  return run_as_ ? &*run_as_ : nullptr;
}

void GGlobal::SetRunAs(const RunAsCredentials& run_as) {
  std::lock_guard<GCriticalSection> guard(members_lock_);
  run_as_ = run_as;
}

// On false, value is left as it was, so a caller can preset a default.
bool GGlobal::GetParameter(const char* name, GStr& value) {
  refptr<GCParam> params = GetParams();
  if (!params) return false;
  refptr<ZenItem> item = params->GetValue(name);
  if (!item) return false;
  value = GStr(item->GetString());
  return true;
}

void GGlobal::ReadProductName() {
  GRegKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", false, false);
  GStr name(key.GetString("ProductName", "(unknown product name)"));
  // Suffixes are added in order: "Windows 7" on a 64-bit machine with "Service Pack 1" becomes
  // "Windows 7 x64, Service Pack 1".
  if (platform::IsX86_64Machine()) name += " x64";
  const GStr service_pack(key.GetString("CSDVersion", ""));
  if (!service_pack.IsEmpty()) name += ", " + service_pack;
  // Locked only for the assignment, so the registry reads hold up no other reader.
  std::lock_guard<GCriticalSection> guard(members_lock_);
  product_name_ = name;
}

GStr GGlobal::GetProductName() { return ReadMember(product_name_); }
