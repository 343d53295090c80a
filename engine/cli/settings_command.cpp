// strovane-cli settings [--strict] <instance>: the settings of an engine
// instance as it would load them, or every error in them that stops its
// start: those the registry itself shows (unknown values, a relative log
// directory, no application named, no "Database Contexts", an ambiguous
// default context), and in each database context an unknown value or a
// missing "database source"; then exit 1. Strict loading also checks what
// depends on the account that looks (directories, files, the "run as"
// logon), as the engine proper does, stopping at the first error, and says
// which account it checked with: run it as the account of the engine's host
// (httpd's www-data) to see what that host will see. Values the engine would
// log as unusable go to the error stream. The "run as" password is never
// shown.
#include <memory>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_error_log.h"
#include "engine/cli/cli_request.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/settings/gsettings.h"
#include "engine/foundation/settings/gsettings_values.h"
#include "engine/foundation/settings/run_as_logon.h"
#include "engine/foundation/network/host_acl.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "platform/text/codepage.h"

namespace {

void Field(FILE* out, const char* name, const GStr& value) {
  fprintf(out, "%s: %s\n", name, platform::Cp1252ToUtf8(value.view()).c_str());
}

void Field(FILE* out, const char* name, uint32_t value) { fprintf(out, "%s: %u\n", name, value); }

void Field(FILE* out, const char* name, bool value) { fprintf(out, "%s: %s\n", name, value ? "yes" : "no"); }

// The account of a "run as" text, without its password.
GStr RunAsAccountName(const GStr& run_as) {
  if (run_as.IsEmpty()) return GStr();
  const RunAsAccount account = ParseRunAs(UnscrambleSecret(run_as, nullptr));
  return account.domain.IsEmpty() ? account.user : account.domain + "\\" + account.user;
}

// The user of a "directory authentication" text, without its password.
GStr DirectoryUser(const GStr& credentials) {
  const GStr text = UnscrambleSecret(credentials, nullptr);
  const int colon = text.Find(':');
  return colon < 0 ? text : text.Left(colon);
}

void PrintMounts(FILE* out, const GStr& mounts) {
  for (const GStr& line : MountLines(mounts)) {
    const int semicolon = line.Find(';');
    Field(out, "mount", semicolon >= 0 ? line.Left(semicolon) + " (with credentials)" : line);
  }
}

void Print(FILE* out, GSettings& settings) {
  Field(out, "instance name", settings.instance_name);
  Field(out, "key path", settings.key_path);
  Field(out, "run as", RunAsAccountName(settings.run_as));
  Field(out, "source directory", settings.source_directory);
  Field(out, "data file", settings.data_file);
  Field(out, "log directory", settings.log_directory);
  Field(out, "request log pattern", settings.request_log_pattern);
  Field(out, "request log path", settings.request_log_path);
  Field(out, "error log pattern", settings.error_log_pattern);
  Field(out, "error log path", settings.error_log_path);
  Field(out, "trace options", settings.trace_options);
  Field(out, "user limit", settings.user_limit);
  Field(out, "auto reload", settings.auto_reload);
  Field(out, "rrdtool", settings.rrdtool);
  Field(out, "rfs directory", settings.rfs_directory);
  Field(out, "rfs quota", settings.rfs_quota);
  Field(out, "shared directory", settings.shared_directory);
  Field(out, "mailslot directory", settings.mailslot_directory);
  Field(out, "sysinfo access list", settings.sysinfo_acl);
  Field(out, "database contexts key path", settings.database_contexts_key_path);
  Field(out, "default context", settings.default_context);
  Field(out, "zorur ident", settings.zorur_ident);
  Field(out, "strip whitespace", settings.strip_whitespace);
  PrintMounts(out, settings.mounts);
  Field(out, "directory authentication", DirectoryUser(settings.directory_authentication));
}

// Every enabled context below the "Database Contexts" key, read as the
// engine reads one.
void CheckContexts(const GSettings& settings, SettingsFaults& faults) {
  if (settings.database_contexts_key_path.IsEmpty()) return;  // the instance has no key
  GRegKey contexts(HKEY_LOCAL_MACHINE, settings.database_contexts_key_path.c_str());
  const int count = contexts.CountSubKeys();
  for (int index = 0; index < count; ++index) {
    const char* name = contexts.EnumKey(index);
    if (name == nullptr || name[0] == '_' || name[0] == '#' || name[0] == ';') continue;
    GDBContext::CheckSettings(settings.database_contexts_key_path, GStr(name), faults);
  }
}

void PrintFaults(FILE* err, const std::vector<SettingsFault>& faults) {
  for (const SettingsFault& fault : faults) {
    fprintf(err, "%s\n", platform::Cp1252ToUtf8(fault.ToText().view()).c_str());
  }
}

}  // namespace

int SettingsCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  static const CliCommand& self = *FindCliCommand("settings");
  bool strict = false;
  std::string instance;
  for (const std::string& arg : args) {
    if (arg == "--strict" && !strict) {
      strict = true;
    } else if (instance.empty() && !arg.empty() && arg[0] != '-') {
      instance = arg;
    } else {
      return CliUsage(self, err);
    }
  }
  if (instance.empty()) return CliUsage(self, err);

  ScopedCliRequest request;
  ScopedCliErrorLog warnings(err);
  try {
    const SettingsFaults::Mode check = strict ? SettingsFaults::Mode::kRaise : SettingsFaults::Mode::kList;
    refptr<GSettings> settings = new GSettings(platform::Utf8ToCp1252(instance).c_str(), check, strict);
    SettingsFaults context_faults(check);
    CheckContexts(*settings, context_faults);
    for (const GStr& note : settings->notes) fprintf(err, "%s\n", platform::Cp1252ToUtf8(note.view()).c_str());
    if (!settings->Faults().empty() || !context_faults.Listed().empty()) {
      PrintFaults(err, settings->Faults());
      PrintFaults(err, context_faults.Listed());
      return kCliFailed;
    }
    Print(out, *settings);
    if (strict) Field(out, "checked as", GetUserIdentity(true, false));
    HostAcl().Add(settings->sysinfo_acl.c_str());  // says what its entries cannot do
    return kCliDone;
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> failure(raised);
    failure->Uncount();
    // The error and the line that says what is wrong, without the notes of a
    // report made without an engine (they begin with an empty line).
    const GStr& line = failure->GetExtraText();
    PrintFaults(err, {{failure->GetError(), !line.IsEmpty() && line[0] != '\n' ? line : GStr()}});
    return kCliFailed;
  }
}
