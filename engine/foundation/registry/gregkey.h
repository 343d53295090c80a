// GRegKey: the one way the service and the engine read, and in a few places
// write, the registry (the registry store of platform/registry/registry_store.h).
//
// A key is opened once; every reader answers from the store's current
// snapshot, and answers as for an absent value when the key could not be
// opened or has gone since. Each call keeps its result code (a Win32 code) in
// the object. Texts come in a value buffer of the object: a pointer returned by
// GetString, EnumKey or EnumValue stays valid until the next of these calls on
// the same object or its end. Only writes raise, and only when not quiet.
//
// An object is used by one thread at a time; several objects on one key may
// live in different threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/registry/registry_tree.h"

namespace platform {
class RegistryStore;
class RegistryWatch;
}

// The predefined keys that paths are opened relative to.
enum class GRegRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };
inline constexpr GRegRoot HKEY_CLASSES_ROOT = GRegRoot::kClassesRoot;
inline constexpr GRegRoot HKEY_CURRENT_USER = GRegRoot::kCurrentUser;
inline constexpr GRegRoot HKEY_LOCAL_MACHINE = GRegRoot::kLocalMachine;
inline constexpr GRegRoot HKEY_USERS = GRegRoot::kUsers;

inline constexpr uint32_t REG_NONE = platform::kRegNone;
inline constexpr uint32_t REG_SZ = platform::kRegSz;
inline constexpr uint32_t REG_EXPAND_SZ = platform::kRegExpandSz;
inline constexpr uint32_t REG_BINARY = platform::kRegBinary;
inline constexpr uint32_t REG_DWORD = platform::kRegDword;
inline constexpr uint32_t REG_MULTI_SZ = platform::kRegMultiSz;
inline constexpr uint32_t REG_QWORD = platform::kRegQword;

class GRegKey {
 public:
  // Opens (or with `create`, creates) `path` below `root`. With `fallback`
  // an open that fails is tried again with the path shortened, see Open.
  GRegKey(GRegRoot root, const char* path, bool create = false, bool fallback = false);
  // The subkey `name` of an open key; its path is the parent's, "\" and the
  // name. A parent opened only for reading opens an existing subkey for
  // reading instead of creating one. The parent need not outlive this object.
  GRegKey(const GRegKey& parent, const char* name, bool create = false, bool fallback = false);
  GRegKey(const GRegKey&) = delete;
  GRegKey& operator=(const GRegKey&) = delete;
  ~GRegKey() = default;

  // Creates the key (and its parents) for reading and writing. When writing
  // is denied (ERROR_ACCESS_DENIED) the key is opened for reading instead.
  bool Create(GRegRoot root, const char* path);
  // Opens the key for reading. With `fallback`, when that fails the last
  // path component is shortened a character at a time (the object's path
  // with it) and tried again, down to 2 characters of the last component
  // (3 for a path without a backslash); the first that opens is kept.
  bool Open(GRegRoot root, const char* path, bool fallback);

  bool IsOpen() const { return open_; }
  const GStr& GetPath() const { return path_; }

  // The value when it is a REG_DWORD, else `default_value`.
  uint32_t GetDWORD(const char* name, uint32_t default_value);
  // The text of a REG_SZ value, or the strings of a REG_MULTI_SZ value joined
  // by line feeds (up to the first empty string). Every other type, REG_EXPAND_SZ
  // too, counts as absent: then a copy of `default_value`, or null for a null
  // default (the value buffer then stays as it was).
  const char* GetString(const char* name, const char* default_value);
  // The text of a REG_EXPAND_SZ value as stored (its %NAME% references not
  // expanded); null for a value of any other type or none.
  const char* GetExpandableString(const char* name);
  // The value's type; -1 when the key is not open or the value is absent.
  int GetType(const char* name);
  // -1 when the key is not open (or has gone).
  int CountSubKeys();
  int CountValues();
  // The name of the subkey or value at `index` (subkeys in case-insensitive
  // order, values in the order they were set); null past the end, when the
  // key is not open and for a name longer than 255 characters.
  const char* EnumKey(int index);
  const char* EnumValue(int index);

  // Writes `text` (null counts as empty) with `type`: for REG_MULTI_SZ every
  // line feed separates two strings. True on success; false when the key is
  // not open; a failed write is false when `quiet`, else ThrowError.
  bool SetString(const char* name, const char* text, uint32_t type = REG_SZ, bool quiet = false);
  bool SetDWORD(const char* name, uint32_t value, uint32_t type = REG_DWORD, bool quiet = false);

  int32_t GetLastError() const { return last_error_; }

  // Change notification on the open key (with `subtree`, on everything
  // below it too) for the changes `filter` selects (platform::kRegNotify*);
  // null when the key is not open.
  std::unique_ptr<platform::RegistryWatch> Watch(bool subtree, uint32_t filter);
  // The system text of the last result code, kept in the object;
  // "Unable to fetch error message!" when there is none.
  const char* GetErrorText();
  // Raises the registry update error C019 for `name` as a GFatalExc, with the
  // attributes "name", "keyname" ("HKEY_LOCAL_MACHINE\" and the path),
  // "reason" (GetErrorText) and "user". Does not return.
  [[noreturn]] void ThrowError(const char* name);

 private:
  bool OpenBelow(const std::vector<std::string>& base, const char* path, bool fallback);
  bool CreateBelow(const std::vector<std::string>& base, const char* path);
  bool TryOpen(const std::vector<std::string>& base, const std::string& path);
  // The open key's node in a fresh snapshot; null (with the result code) when
  // it is not open or has gone.
  const platform::RegNode* Node(std::shared_ptr<const platform::RegNode>& snapshot);
  const platform::RegValue* Value(std::shared_ptr<const platform::RegNode>& snapshot, const char* name);
  const char* EnumName(int index, bool subkeys);
  bool Write(const char* name, uint32_t type, std::string data, bool quiet);
  const char* Keep(std::string text);

  platform::RegistryStore& store_;
  GStr path_;
  bool open_ = false;
  bool writable_ = false;
  std::vector<std::string> key_;  // names from the root of the open key
  std::string value_buffer_;
  bool has_value_ = false;
  int32_t last_error_ = 0;
  char error_text_[256] = {};
};
