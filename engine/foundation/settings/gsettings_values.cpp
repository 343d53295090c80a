/*
 * Pairs each lower-case value name with a function that reads the value from the registry key into
 * one GSettings field. A row found by name is used through its `store`, which takes the name as
 * stored. The row's kind and secret then answer whether a registry type fits, what a misfit reads
 * as and whether a password lies in the clear, so the columns of a row must agree with one
 * another.
 */
#include "engine/foundation/settings/gsettings_values.h"

#include <cstring>
#include <iterator>

#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/settings/gsettings.h"

namespace {

constexpr char kNoText[] = "";
constexpr char kLocalhost[] = "localhost";

template <GStr GSettings::*field, const char* other_type = kNoText>
void Text(GSettings& settings, GRegKey& key, const char* name) {
  // The field is overwritten even by the fallback, so a mistyped "mailslot directory" ends up
  // empty instead of keeping its default.
  settings.*field = key.GetString(name, other_type);
}

// An empty text keeps the default; a scrambled one is unscrambled.
template <GStr GSettings::*field>
void TextOrDefault(GSettings& settings, GRegKey& key, const char* name) {
  // A mistyped value reads as empty here and so keeps the default, which SettingsMistypedReading
  // must report.
  const GStr text = UnscrambleSecret(key.GetString(name, kNoText), nullptr);
  if (!text.IsEmpty()) settings.*field = text;
}

template <uint32_t GSettings::*field>
void Number(GSettings& settings, GRegKey& key, const char* name) {
  settings.*field = key.GetDWORD(name, settings.*field);
}

template <bool GSettings::*field>
void Switch(GSettings& settings, GRegKey& key, const char* name) {
  // The fallback is 0, not the field's present content as in Number, so a mistyped value turns off
  // even what a synonym read earlier turned on.
  settings.*field = key.GetDWORD(name, 0) != 0;
}

constexpr SettingsSecret kPlain = SettingsSecret::kNone;

// Names must be lower case, as the lookup compares exactly. Synonyms write the same field, so when
// several are stored the one read last decides.
constexpr SettingsValue kValues[] = {
    {"source directory", Text<&GSettings::source_directory>, kPlain, SettingsKind::kText},
    {"trace options", Number<&GSettings::trace_options>, kPlain, SettingsKind::kNumber},
    {"userlimit", Number<&GSettings::user_limit>, kPlain, SettingsKind::kNumber},
    {"strip whitespace", Switch<&GSettings::strip_whitespace>, kPlain, SettingsKind::kSwitch},
    {"clipboard", Text<&GSettings::clipboard>, kPlain, SettingsKind::kText},
    {"datafile", Text<&GSettings::data_file>, kPlain, SettingsKind::kText},
    {"datafile signature", TextOrDefault<&GSettings::data_file_signature>, kPlain, SettingsKind::kText},
    {"datafile key", TextOrDefault<&GSettings::data_file_key>, kPlain, SettingsKind::kText},
    {"auto reload", Switch<&GSettings::auto_reload>, kPlain, SettingsKind::kSwitch},
    {"autoreload", Switch<&GSettings::auto_reload>, kPlain, SettingsKind::kSwitch},
    {"auto_reload", Switch<&GSettings::auto_reload>, kPlain, SettingsKind::kSwitch},
    {"rrdtool", Text<&GSettings::rrdtool>, kPlain, SettingsKind::kText},
    {"rrdtool.exe", Text<&GSettings::rrdtool>, kPlain, SettingsKind::kText},
    {"rrd exe", Text<&GSettings::rrdtool>, kPlain, SettingsKind::kText},
    {"rrd_exe", Text<&GSettings::rrdtool>, kPlain, SettingsKind::kText},
    {"log directory", Text<&GSettings::log_directory>, kPlain, SettingsKind::kText},
    {"request log", Text<&GSettings::request_log_pattern>, kPlain, SettingsKind::kText},
    {"request_log", Text<&GSettings::request_log_pattern>, kPlain, SettingsKind::kText},
    {"requestlog", Text<&GSettings::request_log_pattern>, kPlain, SettingsKind::kText},
    {"error log", Text<&GSettings::error_log_pattern>, kPlain, SettingsKind::kText},
    {"error_log", Text<&GSettings::error_log_pattern>, kPlain, SettingsKind::kText},
    {"errorlog", Text<&GSettings::error_log_pattern>, kPlain, SettingsKind::kText},
    {"zorur ident", Text<&GSettings::zorur_ident>, kPlain, SettingsKind::kText},
    {"run as", Text<&GSettings::run_as>, SettingsSecret::kAccount, SettingsKind::kText},
    {"runas", Text<&GSettings::run_as>, SettingsSecret::kAccount, SettingsKind::kText},
    {"run_as", Text<&GSettings::run_as>, SettingsSecret::kAccount, SettingsKind::kText},
    {"rfs directory", Text<&GSettings::rfs_directory>, kPlain, SettingsKind::kText},
    {"rfs quota", Text<&GSettings::rfs_quota_text>, kPlain, SettingsKind::kText},
    {"shared directory", Text<&GSettings::shared_directory>, kPlain, SettingsKind::kText},
    {"mailslot directory", Text<&GSettings::mailslot_directory>, kPlain, SettingsKind::kText},
    {"sysinfo acl", Text<&GSettings::sysinfo_acl, kLocalhost>, kPlain, SettingsKind::kText},
    {"mounts", Text<&GSettings::mounts>, SettingsSecret::kShares, SettingsKind::kText},
    {"directory authentication", Text<&GSettings::directory_authentication>, SettingsSecret::kAccount,
     SettingsKind::kText},
};

// The form UnscrambleSecret reads; anything else it passes through as it is.
bool IsScrambled(const GStr& text) {
  // The length is tested first, which keeps the index valid; 11 leaves at least 8 characters
  // between "&[" and "]".
  return text.GetLength() >= 11 && text.Left(2) == "&[" && text[text.GetLength() - 1] == ']';
}

// The ':' alone decides, so "bob" holds no password while "bob:" counts as holding one, though
// nothing follows.
bool PlainPassword(const GStr& credentials) { return credentials.Find(':') >= 0 && !IsScrambled(credentials); }

}  // namespace

const SettingsValue* FindSettingsValue(const GStr& lower_name) {
  for (const SettingsValue& value : kValues) {
    if (lower_name == value.name) return &value;
  }
  return nullptr;
}

bool SettingsTypeFits(const SettingsValue& value, int type) {
  if (value.kind == SettingsKind::kText) return type == static_cast<int>(REG_SZ) || type == static_cast<int>(REG_MULTI_SZ);
  return type == static_cast<int>(REG_DWORD);
}

const char* SettingsMistypedReading(const SettingsValue& value) {
  switch (value.kind) {
    case SettingsKind::kText:
      if (std::strcmp(value.name, "sysinfo acl") == 0) return "\"localhost\"";
      // Comparing the function pointers picks out the rows that keep their default. A new
      // TextOrDefault field has to be added here, or it would be reported as reading empty.
      if (value.store == TextOrDefault<&GSettings::data_file_signature> ||
          value.store == TextOrDefault<&GSettings::data_file_key>) {
        return "its default";
      }
      return "an empty text";
    case SettingsKind::kNumber: return "its default";
    case SettingsKind::kSwitch: return "off";
  }
  return "";
}

bool HoldsPlainPassword(SettingsSecret secret, const GStr& text) {
  switch (secret) {
    case SettingsSecret::kNone: return false;
    case SettingsSecret::kAccount: return PlainPassword(text);
    case SettingsSecret::kShares:
      // Unlike MountLines, this goes on past empty lines: a password further down is not used for
      // a mount but is still stored in the clear.
      for (int start = 0; start <= text.GetLength();) {
        int end = text.Find('\n', start);
        if (end < 0) end = text.GetLength();
        const int semicolon = text.Find(';', start);
        // The search for ';' may run into a later line, hence the test against `end`. In
        // "a\nb;u:p" the first line ends at 1 and the ';' is at 3, so it is skipped; the second
        // line ends at 7 and yields the 3 characters "u:p".
        if (semicolon >= 0 && semicolon < end && PlainPassword(text.Mid(semicolon + 1, end - semicolon - 1))) {
          return true;
        }
        start = end + 1;
      }
      return false;
  }
  return false;
}

std::vector<GStr> MountLines(const GStr& mounts) {
  std::vector<GStr> lines;
  for (int start = 0; start < mounts.GetLength();) {
    int end = mounts.Find('\n', start);
    if (end < 0) end = mounts.GetLength();
    // An empty line ends the list, so "a\n\nb" gives only "a"; a single line feed at the end, as
    // in "a\nb\n", adds nothing.
    if (end == start) break;
    lines.push_back(mounts.Mid(start, end - start));
    start = end + 1;
  }
  return lines;
}
