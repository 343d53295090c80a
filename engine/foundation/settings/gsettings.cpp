/*
 * Loads an instance's settings from its registry key and checks them as strictly as the mode of
 * `faults_` asks. Load drives everything: it opens the key, lets ReadValues fill the members
 * through the table of known values, and then derives quota, logon, mounts, data file, default
 * context and log paths from them. The later steps read members set by the earlier ones, so their
 * order matters. Faults go through `faults_`, while remarks that do not count as faults collect in
 * `notes`.
 */
#include "engine/foundation/settings/gsettings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/settings/gsettings_values.h"
#include "engine/foundation/settings/run_as_logon.h"
#include "engine/foundation/system/share_mount.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/system/timed_file_probes.h"
#include "engine/foundation/text/path_join.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"
#include "platform/registry/path_map.h"

namespace {

constexpr int kProbeSeconds = 5;
constexpr int kMountSeconds = 30;
// 2^32 - 1, the largest value a uint32_t holds; ParseRfsQuota limits to it.
constexpr double kAllBits = 4294967295.0;

// Used for value names and for context subkeys alike: a leading "_", "#" or ";" disables an entry
// without deleting it. The empty name is skipped too.
bool IsComment(const char* name) { return name[0] == '\0' || name[0] == '_' || name[0] == '#' || name[0] == ';'; }

GStr Qualified(const GStr& key_path) { return "HKEY_LOCAL_MACHINE\\" + key_path; }

GStr ThreadUser() { return GetUserIdentity(true, false); }

// The catalogue's text ends the reason with its own full stop.
refptr<GErrMsg> InvalidKey(const GStr& path, const GStr& reason) {
  GStr shown = reason;
  while (shown.GetLength() > 0 && shown[shown.GetLength() - 1] == '.') shown = shown.Left(shown.GetLength() - 1);
  refptr<GErrMsg> error = new GErrMsg('C', 1);
  error->SetAttr("name", Qualified(path));
  error->SetAttr("reason", shown);
  error->SetAttr("user", ThreadUser());
  return error;
}

// The result is put after "is" in a note, so the default text has to fit there as well; it also
// covers the -1 of GRegKey::GetType.
const char* RegistryTypeName(int type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "of an unknown type";
  }
}

// "/" and "\" begin an absolute path, and so does a drive letter ("D:").
bool IsAbsolute(const GStr& path) {
  // Two characters are required before path[1] is read, so a lone "/" does not count as absolute.
  return path.GetLength() >= 2 && (path[0] == '/' || path[0] == '\\' || path[1] == ':');
}

// The last path component of the instance name: the text after its last
// backslash or slash (a host without a name of its own passes the path of its
// program).
GStr InstanceKeyName(const GStr& instance_name) {
  // The later of the two separators wins: "C:\web/shop" gives "shop".
  const int separator = std::max(instance_name.ReverseFind('\\'), instance_name.ReverseFind('/'));
  return separator >= 0 ? instance_name.Mid(separator + 1) : instance_name;
}

refptr<GErrMsg> NoSuchPath(int number, const char* attribute, const GStr& path, const GStr& key_path,
                           const char* display_name) {
  refptr<GErrMsg> error = new GErrMsg('C', number);
  error->SetAttr(attribute, path);
  error->SetAttr("regval", Qualified(key_path) + "\\" + display_name);
  error->SetAttr("user", ThreadUser());
  return error;
}

}  // namespace

GSettings::GSettings(const char* instance_name, SettingsFaults::Mode check, bool log_on)
    : instance_name(instance_name), faults_(check), log_on_(log_on) {
  Load();
}

GStr GSettings::KeyPathOf(const GStr& instance_name) { return kStrovaneKeyPath + InstanceKeyName(instance_name); }

void GSettings::Load() {
  const GStr requested = KeyPathOf(instance_name);
  // The open uses the fallback, so a path ending in "shop2" may land on an existing key ending in
  // "shop". `key_path` therefore takes the path that really opened, and later messages name that
  // key.
  GRegKey key(HKEY_LOCAL_MACHINE, requested, false, true);
  key_path = key.IsOpen() ? key.GetPath() : requested;
  // Set before ReadValues, so that these defaults stand where the registry gives no value.
  sysinfo_acl = "127.0.0.1";
  request_log_pattern = "request_%Y-%m.log";
  error_log_pattern = "error_%Y-%m.log";
  if (!key.IsOpen() && faults_.Checks()) {
    faults_.Add(InvalidKey(requested, key.GetErrorText()));
    return;  // listed: nothing more can be said of an instance without a key
  }

  const bool strict = faults_.GetMode() == SettingsFaults::Mode::kRaise;
  // Without checks a key that did not open still comes through here; its value count is then -1
  // and the loop in ReadValues does not run.
  ReadValues(key);
  ParseRfsQuota();
  if (log_on_ && !run_as.IsEmpty()) logon_token = LogOnRunAs(run_as);
  // Shares are connected before the path checks, since a configured directory may lie on one of
  // them.
  if (!mounts.IsEmpty()) ConnectMounts();
  // Directories and files only strictly: what they show depends on the
  // account that looks, which a check from another account cannot tell.
  if (strict) {
    CheckPaths();
  } else if (faults_.Checks()) {
    CheckLogDirectoryIsAbsolute();
  }
  // Has to come before CheckDataFile, which would otherwise look for a relative name in the host's
  // working directory.
  ResolveDataFile();
  if (strict) CheckDataFile();
  if (faults_.Checks()) CheckApplicationNamed();
  ReadDatabaseContexts(key);
  ResolveLogPaths();
}

void GSettings::ReadValues(GRegKey& key) {
  const int count = key.CountValues();
  for (int index = 0; index < count; ++index) {
    const char* enumerated = key.EnumValue(index);
    if (enumerated == nullptr || IsComment(enumerated)) continue;
    const GStr name(enumerated);  // the key's buffer is reused by the reads below
    GStr lower = name;
    lower.MakeLower();
    // The table is searched by the lower-case name, so the spelling in the registry may use any
    // case; messages keep the spelling found.
    const SettingsValue* value = FindSettingsValue(lower);
    if (value == nullptr) {
      if (!faults_.Checks()) continue;
      refptr<GErrMsg> error = new GErrMsg('C', 2);
      error->SetAttr("name", Qualified(key_path) + "\\" + name);
      faults_.Add(error);
      continue;
    }
    // The value is stored before its type is looked at: a wrong type leads to a note, and does not
    // stop the loading.
    value->store(*this, key, name);
    const int type = key.GetType(name);
    if (!SettingsTypeFits(*value, type)) NoteMistypedValue(*value, name, type);
    // GetString gives "" for a number, so the password test then sees an empty text. The note
    // names the value but does not repeat its content.
    if (HoldsPlainPassword(value->secret, GStr(key.GetString(name, "")))) {
      notes.push_back(GStr::Format("The registry value '%s\\%s' holds a password in plain text; store it "
                                   "scrambled (kestro-reg scramble).",
                                   Qualified(key_path).c_str(), name.c_str()));
    }
  }
}

void GSettings::NoteMistypedValue(const SettingsValue& value, const GStr& name, int type) {
  const GStr qualified = Qualified(key_path) + "\\" + name;
  const char* wanted = value.kind == SettingsKind::kText ? "a text (REG_SZ)" : "a number (REG_DWORD)";
  notes.push_back(GStr::Format("The registry value '%s' is %s, not %s: it reads as %s", qualified.c_str(),
                               RegistryTypeName(type), wanted, SettingsMistypedReading(value)));
  // Remembered for CheckApplicationNamed, which can then say that the source was given with the
  // wrong type instead of not at all. If both values are mistyped, the one enumerated last is
  // kept.
  if (strcmp(value.name, "source directory") == 0 || strcmp(value.name, "datafile") == 0) {
    mistyped_source_ = qualified;
    mistyped_source_type_ = RegistryTypeName(type);
  }
}

void GSettings::ParseRfsQuota() {
  if (rfs_quota_text.IsEmpty()) return;
  double number = 0;
  char suffix = '\0';
  const int read = sscanf(rfs_quota_text.c_str(), "%lf%c", &number, &suffix);
  // "nan" scans as a number but is none: it leaves the quota as a text without one does.
  if (read < 1 || std::isnan(number)) return;
  // Setting bit 0x20 turns an ASCII capital into its small letter, so "K" and "k" are the same.
  // Only the first character after the number counts: "1.5k" gives 1536 and "10MB" gives 10485760.
  switch (read == 2 ? suffix | 0x20 : 0) {
    case 'k': number *= 1024.0; break;
    case 'm': number *= 1048576.0; break;
    case 'g': number *= 1073741824.0; break;
    default: break;
  }
  // The range is tested before the cast, because converting a double outside the range of uint32_t
  // is undefined. "4g" is 4294967296, one too many, and gives 0xFFFFFFFF, as a negative number
  // does.
  rfs_quota = number > kAllBits || number < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(number);
}

// Each line is a share, optionally followed by ";" and credentials, which may be scrambled as a
// whole. They are unscrambled first and then split at the first colon, so "bob:a:b" is user "bob"
// with password "a:b". Without a colon the password is passed as null, whereas "bob:" passes an
// empty one.
void GSettings::ConnectMounts() const {
  for (const GStr& line : MountLines(mounts)) {
    const int semicolon = line.Find(';');
    const GStr share = semicolon >= 0 ? line.Left(semicolon) : line;
    if (semicolon < 0) {
      MountShare(share, nullptr, nullptr, kMountSeconds);
      continue;
    }
    const GStr credentials = UnscrambleSecret(line.Mid(semicolon + 1), nullptr);
    const int colon = credentials.Find(':');
    const GStr user = colon >= 0 ? credentials.Left(colon) : credentials;
    const GStr password = colon >= 0 ? credentials.Mid(colon + 1) : GStr();
    MountShare(share, user, colon >= 0 ? password.c_str() : nullptr, kMountSeconds);
  }
}

void GSettings::CheckPaths() {
  CheckDirectory("Source Directory", source_directory);
  // Comes before the directory is probed, so that a relative log directory is reported as such and
  // not as missing.
  CheckLogDirectoryIsAbsolute();
  CheckDirectory("Log Directory", log_directory);
  CheckDirectory("RFS Directory", rfs_directory);
  CheckDirectory("Shared Directory", shared_directory);
  CheckFile("RRDtool", rrdtool);
}

// Relative to what would depend on the host's working directory.
void GSettings::CheckLogDirectoryIsAbsolute() {
  if (log_directory.IsEmpty() || IsAbsolute(log_directory)) return;
  refptr<GErrMsg> error = new GErrMsg('C', 4);
  error->SetAttr("name", Qualified(key_path) + "\\Log Directory");
  faults_.Add(error,
              GStr::Format("'%s' is a relative path: give the directory's absolute path.", log_directory.c_str()));
}

void GSettings::CheckDirectory(const char* display_name, const GStr& path) const {
  // An empty path means the setting is not used and passes. The second probe, for a regular file,
  // only serves to give a more exact message.
  if (path.IsEmpty() || IsDirectory(path, kProbeSeconds)) return;
  if (IsRegularFile(path, kProbeSeconds)) {
    refptr<GErrMsg> error = NoSuchPath(17, "dir", path, key_path, display_name);
    SettingsFaults::Raise(error, "It is a file, not a directory.");
  }
  SettingsFaults::Raise(NoSuchPath(17, "dir", path, key_path, display_name));
}

void GSettings::CheckFile(const char* display_name, const GStr& path) const {
  if (path.IsEmpty() || IsRegularFile(path, kProbeSeconds)) return;
  SettingsFaults::Raise(NoSuchPath(18, "file", path, key_path, display_name));
}

void GSettings::ResolveDataFile() {
  // A name of fewer than two characters is left as it is, like an absolute one.
  if (!source_directory.IsEmpty() && data_file.GetLength() >= 2 && !IsAbsolute(data_file)) {
    data_file = JoinPath(source_directory, data_file);
  }
}

void GSettings::CheckDataFile() const {
  if (!data_file.IsEmpty()) {
    GStr description;
    std::string mapped;
    struct stat status;
    // The steps depend on each other: the path is mapped to a Linux one, then looked up under its
    // UTF-8 name, then tested for its kind. The first that fails fills `description`; if it stays
    // empty, the file passes.
    if (!platform::MapWindowsPath(data_file.view(), mapped)) {
      description = GetLastErrorText();
    } else if (stat(platform::Cp1252ToUtf8(mapped).c_str(), &status) != 0) {
      // errno has to be read right after the failed stat, before another call can change it.
      description = GetErrorText(platform::Win32ErrorFromErrno(errno));
    } else if (!S_ISREG(status.st_mode)) {
      description = "Not a regular file";
    }
    if (!description.IsEmpty()) {
      refptr<GErrMsg> error = new GErrMsg('C', 6);
      error->SetAttr("file", data_file);
      error->SetAttr("description", description);
      error->SetAttr("user", ThreadUser());
      SettingsFaults::Raise(error);
    }
  }
}

void GSettings::CheckApplicationNamed() {
  // One of the two is enough to name the application. With neither, error C 16 names a mistyped
  // value if ReadValues met one, and C 7 is used otherwise.
  if (!source_directory.IsEmpty() || !data_file.IsEmpty()) return;
  if (mistyped_source_.IsEmpty()) {
    faults_.Add(new GErrMsg('C', 7));
    return;
  }
  refptr<GErrMsg> error = new GErrMsg('C', 16);
  error->SetAttr("name", mistyped_source_);
  error->SetAttr("type", "REG_SZ");
  faults_.Add(error, GStr::Format("It is stored as %s.", mistyped_source_type_.c_str()));
}

void GSettings::ReadDatabaseContexts(const GRegKey& key) {
  GRegKey contexts(key, "Database Contexts");
  if (faults_.Checks() && !contexts.IsOpen()) {
    // A missing subkey gets its own explanation; other failures, such as denied access, show the
    // system's text.
    faults_.Add(InvalidKey(contexts.GetPath(), contexts.GetLastError() == platform::kErrorFileNotFound
                                                   ? GStr("the instance has no such subkey; every instance needs "
                                                          "one, empty when it uses no database")
                                                   : GStr(contexts.GetErrorText())));
  }
  database_contexts_key_path = contexts.GetPath();
  default_context = contexts.GetString("Default Context", "");
  // A context named explicitly wins, and the subkeys are then not counted.
  if (!default_context.IsEmpty()) return;
  int enabled = 0;
  GStr only;
  const int count = contexts.CountSubKeys();
  for (int index = 0; index < count; ++index) {
    const char* name = contexts.EnumKey(index);
    if (name == nullptr || IsComment(name)) continue;
    ++enabled;
    // Copied, because the next EnumKey call reuses the buffer behind `name`.
    only = name;
  }
  // A single enabled subkey becomes the default: "_old" and "main" give "main". With two or more
  // the choice is open and is reported; with none the default stays empty.
  if (enabled == 1) default_context = only;
  if (enabled >= 2) {
    refptr<GErrMsg> error = new GErrMsg('C', 16);
    error->SetAttr("name", Qualified(database_contexts_key_path) + "\\Default Context");
    error->SetAttr("type", "REG_SZ");
    faults_.Add(error);
  }
}

void GSettings::ResolveLogPaths() {
  // The pairs hold pointers, so the loop writes to the members themselves. Placeholders such as %Y
  // are carried over unexpanded.
  for (auto [pattern, path] : {std::pair{&request_log_pattern, &request_log_path},
                               std::pair{&error_log_pattern, &error_log_path}}) {
    path->Empty();
    // A pattern of fewer than two characters leaves its path empty, and so does a relative pattern
    // when no log directory is set.
    if (pattern->GetLength() < 2) continue;
    if (IsAbsolute(*pattern)) {
      *path = *pattern;
    } else if (!log_directory.IsEmpty()) {
      *path = JoinPath(log_directory, *pattern);
    }
  }
}
