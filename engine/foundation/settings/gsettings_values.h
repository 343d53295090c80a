// The values of an instance key and where each goes in GSettings.
//
// Names are compared with the stored name lower-cased (ASCII), for exact
// equality; synonyms are rows of their own. A text value is read as REG_SZ
// (REG_MULTI_SZ joined by line feeds); another type gives "" ("localhost"
// for "sysinfo acl"). A number is read as REG_DWORD; another type keeps the
// number as it was. A switch is a number, non-zero for on; another type is off.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

class GRegKey;
class GSettings;

// Which values hold a secret, and in what form.
enum class SettingsSecret {
  kNone,
  kAccount,  // [domain\]user[:password], the whole text scrambled or not
  kShares,   // lines share[;user[:password]], each line's credentials scrambled or not
};

// What a value holds, and so the registry types it is read from.
enum class SettingsKind {
  kText,    // REG_SZ or REG_MULTI_SZ
  kNumber,  // REG_DWORD
  kSwitch,  // REG_DWORD, non-zero for on
};

struct SettingsValue {
  const char* name;  // lower case
  void (*store)(GSettings& settings, GRegKey& key, const char* stored_name);
  SettingsSecret secret;
  SettingsKind kind;
};

// The row for a lower-cased name; null when the table has none.
const SettingsValue* FindSettingsValue(const GStr& lower_name);

// Whether a value of registry type `type` is read as what `value` holds.
bool SettingsTypeFits(const SettingsValue& value, int type);
// What a value of another type reads as: "an empty text", "off"...
const char* SettingsMistypedReading(const SettingsValue& value);

// True when `text`, stored in the form `secret`, holds a password that is
// not scrambled.
bool HoldsPlainPassword(SettingsSecret secret, const GStr& text);

// The lines of a "mounts" text that are connected: up to the first empty one.
std::vector<GStr> MountLines(const GStr& mounts);
