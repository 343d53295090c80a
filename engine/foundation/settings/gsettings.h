// GSettings: the configuration of one engine instance, read from the registry
// once at start-up.
//
// The instance key is HKEY_LOCAL_MACHINE "SOFTWARE\Tuvik Software\Strovane\"
// followed by the last component of the instance name (the text after its
// last backslash or slash), opened with the name-shortening fallback of GRegKey (an
// instance "app2" without a key of its own reads "app"). Its values are a
// flat list with synonyms (gsettings_values.h); names beginning with '_',
// '#' or ';' and the unnamed value are comments. The subkey "Database
// Contexts" holds "Default Context" and one subkey per context (disabled when
// its name begins with '_', '#' or ';'), read by the database layer; "Param"
// holds the application parameters, read by the parameter cache.
//
// Strict loading refuses a configuration that names values outside the
// table, directories or files that are not there, no application at all or
// an ambiguous default context: a GFatalExc with a C-class error. Lenient
// loading raises none of those: a missing key gives all defaults. A listing
// load keeps, in `Faults()`, every error that the registry itself shows (all
// of the above but the directories and files, which depend on the account
// that looks) and raises none (settings_faults.h).
//
// Paths: "/" begins an absolute path, for the data file and the log patterns
// alike (as do "\" and a drive letter, "D:..."); relative ones are joined to
// their directory with "/". Drive and share forms stay as written: the path
// map places them when they are used.
//
// "Run as" (only when loading for the engine proper, see the constructor):
// the account logs on through PAM (platform/process/pam_logon.h) and the loading
// thread acts as it from then on; the application keeps the account
// (ApplicationHooks::SetRunAs) for the helper threads of the later checks and
// for every engine thread. A process that may not take other ids fails
// closed: the error log says why and W017 "LogonUser" 0x522 is raised; the
// engine never goes on as the process's own account. "Run as" and "mounts"
// secrets stored in the clear get a warning in the error log naming the value
// (never its content).
//
// The application object copies the fields out and releases the settings;
// nothing else keeps them. Fields are set by loading only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/settings/settings_faults.h"
#include "engine/foundation/text/gstr.h"
#include "platform/net/mailslot.h"

class GRegKey;
struct SettingsValue;

inline constexpr char kStrovaneKeyPath[] = "SOFTWARE\\Tuvik Software\\Strovane\\";  // below HKEY_LOCAL_MACHINE

// The defaults of "datafile signature" (the text hashed in front of a data
// file's body for its digest: 53 bytes, a line ending in a line feed) and
// "datafile key" (the key material of its deciphering stream). The tool that
// packs data files must use the same. Anyone with the program knows them: the
// digest tells a damaged file from a sound one, nothing more.
inline constexpr char kDefaultDataFileSignature[] = "Strovane application data file, made by its packager\n";
inline constexpr char kDefaultDataFileKey[] = "Strovane application data key";

class GSettings : public RefBase_TS {
 public:
  // Sets the defaults and loads. `check`: kRaise strict, kList listing,
  // kPass lenient. `log_on`: the engine proper (in the service or the web
  // server) logs on its "run as" account; a tool that only reads the
  // settings does not.
  GSettings(const char* instance_name, SettingsFaults::Mode check, bool log_on);

  // The path of an instance's key below HKEY_LOCAL_MACHINE, as asked for
  // (before the fallback of the registry).
  static GStr KeyPathOf(const GStr& instance_name);

  // Reads the whole configuration; raises (or lists) a C-class error, or
  // raises the Win32 failure report (W017) of the logon. Checked, a "Source
  // Directory" or "DataFile" of another type than text is named as such
  // (C016) instead of missing, and a relative "Log Directory" is refused
  // (C004); strict, a file given as a directory is said to be one (C017).
  // Values of another type than they are read from are logged with what
  // they read as (`notes`).
  void Load();

  // The errors a listing load met; empty for the other kinds.
  const std::vector<SettingsFault>& Faults() const { return faults_.Listed(); }

  // Return when `path` is empty or is a directory (a file, for CheckFile),
  // looked at within 5 seconds; else raise C017 ("dir", "regval", "user") or
  // C018 ("file", "regval", "user"), "regval" naming the value by
  // `display_name` ("Source Directory", "RRDtool"...).
  void CheckDirectory(const char* display_name, const GStr& path) const;
  void CheckFile(const char* display_name, const GStr& path) const;

  std::optional<RunAsCredentials> logon_token;  // the "run as" account once logged on
  GStr instance_name;
  GStr key_path;  // the instance key as opened (after the fallback), without the root
  GStr run_as;    // [domain\]user[:password], as stored (possibly scrambled)
  GStr source_directory;
  GStr log_directory;
  uint32_t trace_options = 0;
  uint32_t user_limit = 10;
  GStr request_log_pattern;
  GStr error_log_pattern;
  GStr request_log_path;  // the pattern made absolute; "" for no file
  GStr error_log_path;
  GStr data_file;
  GStr data_file_signature = GStr(kDefaultDataFileSignature);  // "" stored keeps the default
  GStr data_file_key = GStr(kDefaultDataFileKey);              // may be stored scrambled
  bool auto_reload = false;
  GStr rrdtool;
  GStr rfs_directory;
  GStr rfs_quota_text;
  uint32_t rfs_quota = 0;  // bytes
  GStr shared_directory;
  GStr mailslot_directory = GStr(platform::kDefaultMailslotDirectory);  // "\\.\mailslot\" on this machine
  GStr sysinfo_acl;
  GStr default_context;
  GStr database_contexts_key_path;
  GStr zorur_ident;
  bool strip_whitespace = false;
  GStr clipboard;  // "none" (or empty) or "memory"
  GStr mounts;  // one share a line: share[;credentials]
  // "user:password" (split at the first ':'; possibly scrambled) with which
  // directory objects (com::adsgetobject) bind; empty binds anonymously.
  GStr directory_authentication;
  // What the administrator should hear of (a value of the wrong type, a
  // password stored plain): the engine logs them once it knows its log.
  std::vector<GStr> notes;

 private:
  void ReadValues(GRegKey& key);
  // Logs a value stored with a type it is not read from, and what it reads
  // as; remembers a mistyped "Source Directory" or "DataFile" for C007.
  void NoteMistypedValue(const SettingsValue& value, const GStr& name, int type);
  void ParseRfsQuota();
  void ConnectMounts() const;
  void CheckPaths();
  void CheckLogDirectoryIsAbsolute();
  void ResolveDataFile();
  void CheckDataFile() const;
  void CheckApplicationNamed();
  void ReadDatabaseContexts(const GRegKey& key);
  void ResolveLogPaths();

  SettingsFaults faults_;
  bool log_on_;
  GStr mistyped_source_;  // the value's full name
  GStr mistyped_source_type_;
};
