// What the application object copies out of the instance's settings
// (GSettings) when it loads them, and keeps until the next load.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

struct AppSettings {
  GStr settings_key;  // the instance key as opened, below HKEY_LOCAL_MACHINE
  GStr source_directory;
  GStr data_file;
  bool auto_reload = false;
  GStr rrdtool;
  GStr log_directory;
  GStr request_log_path;  // absolute; "" for no file
  GStr error_log_path;
  uint32_t trace_options = 0;
  uint32_t user_limit = 10;
  GStr rfs_directory;
  uint32_t rfs_quota = 0;  // bytes; 0 read-only, all bits set no limit
  GStr shared_directory;
  GStr mailslot_directory;
  GStr sysinfo_acl_text;
  GStr contexts_key;  // the "Database Contexts" key, below HKEY_LOCAL_MACHINE
  GStr default_context;
  GStr zorur_ident;
  bool strip_whitespace = false;
  GStr clipboard;
  GStr directory_authentication;  // as stored: possibly scrambled
  // The text in front of a data file's body in its digest, and the key
  // material of its deciphering stream.
  GStr data_file_signature;
  GStr data_file_key;
};

// The catalogue tables start-up found in the default database.
struct AppTableFlags {
  bool identities = false;
  bool group_members = false;
  bool rights = false;
  bool error_texts = false;
  bool param_per_identity = false;
  bool translation = false;
  bool request_log = false;
  bool query_log = false;
  bool expression_log = false;
  // 0 no table "session", 1 the table, 2 the table with a column "servername".
  int16_t session_store_mode = 0;
};
