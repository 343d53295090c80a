// The service's own settings: the values of its registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\Tuvik Software\<name>.
//
//   value            type       default
//   "Logfile"        REG_SZ     empty: no log file (strftime pattern of the local time)
//   "Loglevel"       REG_DWORD  0
//   "Proxy"          REG_SZ     empty: direct connections
//   "ProxyAuth"      REG_SZ     empty: "user:password", plain or scrambled ("&[...]")
//   "SCardDirectory" REG_SZ     absent: no card downloader (service/app/card_downloader.h)
//   "SCardBeeps"     REG_DWORD  0: the card downloader is silent
//   "SCardExclude"   REG_SZ     empty: every card type is downloaded
//
// Only a value of the type shown is taken; one of another type counts as
// absent (a "Loglevel" stored as text leaves the level at 0, a "Logfile" of
// type REG_EXPAND_SZ gives no log file). Text values are taken whatever their
// length: a path longer than 255 characters is not dropped as a Windows
// registry buffer would. Every subkey is a section, except those whose names
// begin with ";" (switched off).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/text/gstr.h"

struct ServiceSettings {
  GStr logfile;
  int32_t loglevel = 0;
  GStr proxy;
  GStr proxy_user;
  GStr proxy_password;
  bool has_scard_directory = false;
  GStr scard_directory;
  bool scard_beeps = false;
  GStr scard_exclude;
  // The names of the subkeys that are sections, in the registry's order.
  std::vector<GStr> section_names;
};

// The key path of a service's settings below HKEY_LOCAL_MACHINE.
GStr ServiceKeyPath(const GStr& name);

// "ProxyAuth": the text is unscrambled when scrambled, then split at its first
// colon into user and password. Without a colon the whole text is the user
// and the password is empty.
void SplitProxyAuth(const GStr& text, GStr& user, GStr& password);

// The settings read by the last read_settings.
const ServiceSettings& TheServiceSettings();

// Reads the service key: "Logfile" first, so that the start line
// "*** <name> v 2.9.9 starting! (using strovane 3.2.12) ***" goes to the file,
// then the other values and the section names. Sets the service log's file
// pattern and level. Returns the number of sections. Throws "Cannot open
// registry key HKEY_LOCAL_MACHINE\%s" for a missing key and "No Sections
// configured!" when no subkey is a section.
int read_settings(const GStr& name);
