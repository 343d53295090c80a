// strovane-cli settings [--strict] <instance>: the settings of an engine
// instance as it would load them. Strict loading checks as the engine proper
// does, "run as" logon included (so it needs the rights the engine has), and
// says which account it checked with: run it as the account of the engine's
// host (httpd's www-data) to see what that host will see. Lenient loading
// only reads. Values the engine would log as unusable go to the error
// stream. The "run as" password is never shown.
#include <memory>

#include "engine/cli/cli_commands.h"
#include "engine/cli/cli_error_log.h"
#include "engine/cli/cli_request.h"
#include "engine/foundation/errors/console_text.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/settings/gsettings.h"
#include "engine/foundation/settings/gsettings_values.h"
#include "engine/foundation/settings/run_as_logon.h"
#include "engine/foundation/network/host_acl.h"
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
    refptr<GSettings> settings = new GSettings(platform::Utf8ToCp1252(instance).c_str(), strict, strict);
    Print(out, *settings);
    if (strict) Field(out, "checked as", GetUserIdentity(true, false));
    for (const GStr& note : settings->notes) fprintf(err, "%s\n", platform::Cp1252ToUtf8(note.view()).c_str());
    HostAcl().Add(settings->sysinfo_acl.c_str());  // says what its entries cannot do
    return kCliDone;
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> failure(raised);
    failure->Uncount();
    // The error and the line that says what is wrong, without the notes of a
    // report made without an engine (they begin with an empty line).
    GStr text = failure->GetError()->ToString();
    const GStr& line = failure->GetExtraText();
    if (!line.IsEmpty() && line[0] != '\n') text += "\n" + line;
    fprintf(err, "%s\n", platform::Cp1252ToUtf8(ConsoleText(text).view()).c_str());
    return kCliFailed;
  }
}
