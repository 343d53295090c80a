/*
 * Reads a service's registry key into a process-wide settings object that the rest of the program
 * sees read-only. read_settings gathers the values in a local object and copies it over the shared
 * one near the end, so until then readers get the earlier values or the defaults. The log is the
 * exception: its file pattern and level take effect while the reading is still going on. No lock
 * guards the shared object.
 */
#include "service/config/service_settings.h"

#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/registry/product_policy.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/system/engine_version.h"
#include "service/config/service_identity.h"
#include "service/log/service_log.h"

namespace {

ServiceSettings& Settings() {
  static ServiceSettings settings;
  return settings;
}

// A REG_SZ value; the service's own strings are never taken from another type.
GStr ReadText(GRegKey& key, const char* name) {
  return key.GetType(name) == static_cast<int>(REG_SZ) ? GStr(key.GetString(name, "")) : GStr();
}

}  // namespace

GStr ServiceKeyPath(const GStr& name) { return GStr(kCompanyKeyPath) + "\\" + name; }

void SplitProxyAuth(const GStr& text, GStr& user, GStr& password) {
  GStr secret = UnscrambleSecret(text, nullptr);
  // Later colons stay in the password: "ann:x:y" gives the user "ann" and the password "x:y".
  int colon = secret.Find(':');
  user = colon < 0 ? secret : secret.Left(colon);
  password = colon < 0 ? GStr() : secret.Mid(colon + 1);
}

const ServiceSettings& TheServiceSettings() { return Settings(); }

int read_settings(const GStr& name) {
  GStr path = ServiceKeyPath(name);
  GRegKey key(HKEY_LOCAL_MACHINE, path);
  if (!key.IsOpen()) throw GStr::Format("Cannot open registry key HKEY_LOCAL_MACHINE\\%s", path.c_str());

  ServiceSettings settings;
  // The log first, so that the start line reaches the file.
  settings.logfile = ReadText(key, "Logfile");
  TheServiceLog().SetFilePattern(settings.logfile);
  log_message(kLogError, "*** %s v %s starting! (using strovane %s) ***", name.c_str(), kKestroVersion,
              kEngineVersion);

  settings.loglevel = static_cast<int32_t>(key.GetDWORD("Loglevel", 0));
  TheServiceLog().SetLevel(settings.loglevel);
  settings.proxy = ReadText(key, "Proxy");
  SplitProxyAuth(ReadText(key, "ProxyAuth"), settings.proxy_user, settings.proxy_password);
  // Presence is kept apart from the text, because ReadText returns an empty string both for an
  // absent value and for one that is present but empty.
  settings.has_scard_directory = key.GetType("SCardDirectory") == static_cast<int>(REG_SZ);
  settings.scard_directory = ReadText(key, "SCardDirectory");
  settings.scard_beeps = key.GetDWORD("SCardBeeps", 0) != 0;
  settings.scard_exclude = ReadText(key, "SCardExclude");

  // A subkey whose name begins with ";" is a section switched off.
  for (int index = 0; const char* subkey = key.EnumKey(index); ++index) {
    if (subkey[0] != ';') settings.section_names.emplace_back(subkey);
  }
  // This comes before the check for sections, so the new settings are already in force when "No
  // Sections configured!" is thrown.
  Settings() = settings;
  if (settings.section_names.empty()) throw GStr("No Sections configured!");
  return static_cast<int>(settings.section_names.size());
}
