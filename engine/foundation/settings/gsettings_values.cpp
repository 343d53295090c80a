#include "engine/foundation/settings/gsettings_values.h"

#include <iterator>

#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/settings/gsettings.h"

namespace {

constexpr char kNoText[] = "";
constexpr char kLocalhost[] = "localhost";

template <GStr GSettings::*field, const char* other_type = kNoText>
void Text(GSettings& settings, GRegKey& key, const char* name) {
  settings.*field = key.GetString(name, other_type);
}

// An empty text keeps the default; a scrambled one is unscrambled.
template <GStr GSettings::*field>
void TextOrDefault(GSettings& settings, GRegKey& key, const char* name) {
  const GStr text = UnscrambleSecret(key.GetString(name, kNoText), nullptr);
  if (!text.IsEmpty()) settings.*field = text;
}

template <uint32_t GSettings::*field>
void Number(GSettings& settings, GRegKey& key, const char* name) {
  settings.*field = key.GetDWORD(name, settings.*field);
}

template <bool GSettings::*field>
void Switch(GSettings& settings, GRegKey& key, const char* name) {
  settings.*field = key.GetDWORD(name, 0) != 0;
}

constexpr SettingsSecret kPlain = SettingsSecret::kNone;

constexpr SettingsValue kValues[] = {
    {"source directory", Text<&GSettings::source_directory>, kPlain},
    {"trace options", Number<&GSettings::trace_options>, kPlain},
    {"userlimit", Number<&GSettings::user_limit>, kPlain},
    {"strip whitespace", Switch<&GSettings::strip_whitespace>, kPlain},
    {"datafile", Text<&GSettings::data_file>, kPlain},
    {"datafile signature", TextOrDefault<&GSettings::data_file_signature>, kPlain},
    {"datafile key", TextOrDefault<&GSettings::data_file_key>, kPlain},
    {"auto reload", Switch<&GSettings::auto_reload>, kPlain},
    {"autoreload", Switch<&GSettings::auto_reload>, kPlain},
    {"auto_reload", Switch<&GSettings::auto_reload>, kPlain},
    {"rrdtool", Text<&GSettings::rrdtool>, kPlain},
    {"rrdtool.exe", Text<&GSettings::rrdtool>, kPlain},
    {"rrd exe", Text<&GSettings::rrdtool>, kPlain},
    {"rrd_exe", Text<&GSettings::rrdtool>, kPlain},
    {"log directory", Text<&GSettings::log_directory>, kPlain},
    {"request log", Text<&GSettings::request_log_pattern>, kPlain},
    {"request_log", Text<&GSettings::request_log_pattern>, kPlain},
    {"requestlog", Text<&GSettings::request_log_pattern>, kPlain},
    {"error log", Text<&GSettings::error_log_pattern>, kPlain},
    {"error_log", Text<&GSettings::error_log_pattern>, kPlain},
    {"errorlog", Text<&GSettings::error_log_pattern>, kPlain},
    {"zorur ident", Text<&GSettings::zorur_ident>, kPlain},
    {"run as", Text<&GSettings::run_as>, SettingsSecret::kAccount},
    {"runas", Text<&GSettings::run_as>, SettingsSecret::kAccount},
    {"run_as", Text<&GSettings::run_as>, SettingsSecret::kAccount},
    {"rfs directory", Text<&GSettings::rfs_directory>, kPlain},
    {"rfs quota", Text<&GSettings::rfs_quota_text>, kPlain},
    {"shared directory", Text<&GSettings::shared_directory>, kPlain},
    {"sysinfo acl", Text<&GSettings::sysinfo_acl, kLocalhost>, kPlain},
    {"mounts", Text<&GSettings::mounts>, SettingsSecret::kShares},
};

// The form UnscrambleSecret reads; anything else it passes through as it is.
bool IsScrambled(const GStr& text) {
  return text.GetLength() >= 11 && text.Left(2) == "&[" && text[text.GetLength() - 1] == ']';
}

bool PlainPassword(const GStr& credentials) { return credentials.Find(':') >= 0 && !IsScrambled(credentials); }

}  // namespace

const SettingsValue* FindSettingsValue(const GStr& lower_name) {
  for (const SettingsValue& value : kValues) {
    if (lower_name == value.name) return &value;
  }
  return nullptr;
}

bool HoldsPlainPassword(SettingsSecret secret, const GStr& text) {
  switch (secret) {
    case SettingsSecret::kNone: return false;
    case SettingsSecret::kAccount: return PlainPassword(text);
    case SettingsSecret::kShares:
      for (int start = 0; start <= text.GetLength();) {
        int end = text.Find('\n', start);
        if (end < 0) end = text.GetLength();
        const int semicolon = text.Find(';', start);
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
    if (end == start) break;
    lines.push_back(mounts.Mid(start, end - start));
    start = end + 1;
  }
  return lines;
}
