/*
 * Gives access to one registry key, held as a list of component names and not as a system handle.
 * Opening or creating fixes that list in key_; each later read or write looks it up again in a
 * fresh snapshot of the store, so a key deleted in the meantime is noticed. Readers report through
 * last_error_ and return a default, null or -1, while failed writes throw unless asked to be
 * quiet. Returned strings share one buffer in the object, so the next returned string replaces the
 * last.
 */
#include "engine/foundation/registry/gregkey.h"

#include <cstring>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/registry_text.h"
#include "platform/text/win32_texts.h"

namespace {

constexpr size_t kMaxEnumName = 255;  // the 256-character name buffer

// The root is simply the first component, so all roots are searched as branches of one tree.
std::vector<std::string> RootNames(GRegRoot root) {
  switch (root) {
    case GRegRoot::kClassesRoot: return {"HKEY_CLASSES_ROOT"};
    case GRegRoot::kCurrentUser: return {"HKEY_CURRENT_USER"};
    case GRegRoot::kLocalMachine: return {"HKEY_LOCAL_MACHINE"};
    case GRegRoot::kUsers: return {"HKEY_USERS"};
  }
  return {};
}

// `path` below `base`; false for an empty component (a doubled backslash).
bool Below(const std::vector<std::string>& base, const std::string& path, std::vector<std::string>& names) {
  // An empty path names the base itself. On failure the list may be half filled, so callers use it
  // only after true.
  names = base;
  size_t start = 0;
  // The <= makes a trailing backslash fail too: after it the start equals the size, which yields
  // an empty component.
  while (start <= path.size() && !path.empty()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end == start) return false;
    names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

}  // namespace

GRegKey::GRegKey(GRegRoot root, const char* path, bool create, bool fallback)
    : store_(platform::RegistryStore::Default()), path_(path) {
  if (create) {
    Create(root, path);
  } else {
    Open(root, path, fallback);
  }
}

GRegKey::GRegKey(const GRegKey& parent, const char* name, bool create, bool fallback)
    : store_(parent.store_), path_(parent.path_ + "\\" + name) {
  // The new key stays closed, and the error says that the parent was the cause.
  if (!parent.open_) {
    last_error_ = platform::kErrorInvalidHandle;
    return;
  }
  // Write access comes from the parent: a subkey is created only below a key that was itself
  // opened for writing.
  if (create && parent.writable_) {
    CreateBelow(parent.key_, name);
  } else if (create) {
    // A key opened for reading creates no subkeys: as a denied create, read only.
    OpenBelow(parent.key_, name, false);
  } else {
    OpenBelow(parent.key_, name, fallback);
  }
}

bool GRegKey::Create(GRegRoot root, const char* path) { return CreateBelow(RootNames(root), path); }

bool GRegKey::Open(GRegRoot root, const char* path, bool fallback) { return OpenBelow(RootNames(root), path, fallback); }

bool GRegKey::TryOpen(const std::vector<std::string>& base, const std::string& path) {
  std::vector<std::string> names;
  if (!Below(base, path, names)) {
    last_error_ = platform::kErrorFileNotFound;
    return false;
  }
  // The snapshot lives only to the end of this statement, so the node is tested for null and its
  // pointer is not kept.
  open_ = store_.Snapshot()->Find(names) != nullptr;
  writable_ = false;
  last_error_ = open_ ? platform::kErrorSuccess : platform::kErrorFileNotFound;
  // key_ changes on success alone; a failed try leaves the earlier names but with open_ false.
  if (open_) key_ = std::move(names);
  return open_;
}

bool GRegKey::OpenBelow(const std::vector<std::string>& base, const char* path, bool fallback) {
  open_ = false;
  std::string subkey = path ? path : "";
  if (TryOpen(base, subkey) || !fallback) return open_;
  // An instance asked for as "app12" is found as "app1", then "app": the last
  // component keeps at least 2 characters (3 in a path without a backslash).
  size_t backslash = subkey.rfind('\\');
  // "app12" has floor 3 and is cut down to "app" at most. In "soft\app12" the backslash is at 4,
  // so the floor is 7 and the shortest try is "soft\ap".
  size_t floor = backslash == std::string::npos ? 3 : backslash + 3;
  while (subkey.size() > floor) {
    subkey.pop_back();
    // path_ is shortened in step, so that error messages name the key that was really opened.
    path_ = path_.Left(path_.GetLength() - 1);
    if (TryOpen(base, subkey)) return true;
  }
  return false;
}

bool GRegKey::CreateBelow(const std::vector<std::string>& base, const char* path) {
  open_ = false;
  std::vector<std::string> names;
  if (!Below(base, path ? path : "", names)) {
    last_error_ = platform::kErrorFileNotFound;
    return false;
  }
  // A key that exists needs no write; whether it may be written shows at the
  // first write.
  uint32_t result = store_.Snapshot()->Find(names) ? platform::kErrorSuccess : store_.CreateKey(names);
  // A denied create becomes a key opened for reading: reads work and later writes report access
  // denied. Fallback is off, so a key with a shorter name is not taken instead. If the key cannot
  // be opened either, the error is the one from opening.
  if (result == platform::kErrorAccessDenied) return OpenBelow(base, path, false);
  last_error_ = static_cast<int32_t>(result);
  // The key counts as writable without a trial; a refusal by the store comes out of SetValue.
  open_ = writable_ = result == platform::kErrorSuccess;
  if (open_) key_ = std::move(names);
  return open_;
}

// The returned node belongs to the snapshot, so the caller supplies the pointer that keeps it
// alive and must hold it while using the node. The error tells a key that was never opened
// (invalid handle) from one that has since gone (key deleted).
const platform::RegNode* GRegKey::Node(std::shared_ptr<const platform::RegNode>& snapshot) {
  if (!open_) {
    last_error_ = platform::kErrorInvalidHandle;
    return nullptr;
  }
  snapshot = store_.Snapshot();
  const platform::RegNode* node = snapshot->Find(key_);
  last_error_ = node ? platform::kErrorSuccess : platform::kErrorKeyDeleted;
  return node;
}

const platform::RegValue* GRegKey::Value(std::shared_ptr<const platform::RegNode>& snapshot, const char* name) {
  const platform::RegNode* node = Node(snapshot);
  if (!node) return nullptr;
  // A null name means the value with the empty name, the key's default value.
  const platform::RegValue* value = node->FindValue(name ? name : "");
  // Node has just stored success, so a missing value has to overwrite it.
  if (!value) last_error_ = platform::kErrorFileNotFound;
  return value;
}

// The text comes by value, so it is copied before the buffer changes; a pointer returned by an
// earlier call may therefore be passed in, for example as a default. The result is valid until the
// next call that keeps a text.
const char* GRegKey::Keep(std::string text) {
  value_buffer_ = std::move(text);
  has_value_ = true;
  return value_buffer_.c_str();
}

uint32_t GRegKey::GetDWORD(const char* name, uint32_t default_value) {
  std::shared_ptr<const platform::RegNode> snapshot;
  const platform::RegValue* value = Value(snapshot, name);
  // A value of another type or size gives the default too, but last_error_ then still says
  // success; only a missing key or value sets an error.
  if (!value || value->type != REG_DWORD || value->data.size() != 4) return default_value;
  uint32_t number = 0;
  memcpy(&number, value->data.data(), 4);  // stored little-endian, as on this machine
  return number;
}

const char* GRegKey::GetString(const char* name, const char* default_value) {
  std::shared_ptr<const platform::RegNode> snapshot;
  const platform::RegValue* value = Value(snapshot, name);
  // REG_EXPAND_SZ counts as a mismatch here and is read through GetExpandableString.
  if (!value || (value->type != REG_SZ && value->type != REG_MULTI_SZ)) {
    // The default goes through the buffer as well, so the result has the same lifetime whichever
    // way it came.
    return default_value ? Keep(default_value) : nullptr;
  }
  std::string text = value->data;
  if (value->type == REG_MULTI_SZ) {
    // Join the strings up to the first empty one (the end of the list).
    size_t start = 0;
    while (start < text.size() && text[start] != '\0') {
      size_t end = text.find('\0', start);
      // The strings "a" and "b", each ended by a zero, plus a closing zero become "a", line feed,
      // "b". The zero after "b" stays, because another zero follows it, and ends the C string. The
      // size test covers data without the closing zero.
      if (end == std::string::npos || end + 1 >= text.size() || text[end + 1] == '\0') break;
      text[end] = '\n';
      start = end + 1;
    }
  }
  return Keep(std::move(text));
}

const char* GRegKey::GetExpandableString(const char* name) {
  std::shared_ptr<const platform::RegNode> snapshot;
  const platform::RegValue* value = Value(snapshot, name);
  // The text is returned as stored, with its variables not expanded; a plain REG_SZ gives null.
  return value && value->type == REG_EXPAND_SZ ? Keep(value->data) : nullptr;
}

int GRegKey::GetType(const char* name) {
  std::shared_ptr<const platform::RegNode> snapshot;
  const platform::RegValue* value = Value(snapshot, name);
  // -1 stands for no value, since 0 is itself a registry type (REG_NONE).
  return value ? static_cast<int>(value->type) : -1;
}

int GRegKey::CountSubKeys() {
  std::shared_ptr<const platform::RegNode> snapshot;
  const platform::RegNode* node = Node(snapshot);
  // 0 is a key without subkeys, -1 a key that is closed or deleted.
  return node ? static_cast<int>(node->children().size()) : -1;
}

int GRegKey::CountValues() {
  std::shared_ptr<const platform::RegNode> snapshot;
  const platform::RegNode* node = Node(snapshot);
  return node ? static_cast<int>(node->values().size()) : -1;
}

const char* GRegKey::EnumKey(int index) { return EnumName(index, true); }

const char* GRegKey::EnumValue(int index) { return EnumName(index, false); }

// Each call takes its own snapshot, so an index can mean another name if the key changes between
// two calls. Names of subkeys and values share the one buffer.
const char* GRegKey::EnumName(int index, bool subkeys) {
  std::shared_ptr<const platform::RegNode> snapshot;
  const platform::RegNode* node = Node(snapshot);
  if (!node) return nullptr;
  size_t count = subkeys ? node->children().size() : node->values().size();
  if (index < 0 || static_cast<size_t>(index) >= count) {
    // This code marks the normal end of an enumeration; a negative index gets it too.
    last_error_ = platform::kErrorNoMoreItems;
    return nullptr;
  }
  const std::string& name =
      subkeys ? std::next(node->children().begin(), index)->second->name() : node->values()[index].name;
  // Null here is not the end of the list: last_error_ holds kErrorMoreData, and higher indexes may
  // still give names.
  if (name.size() > kMaxEnumName) {
    last_error_ = platform::kErrorMoreData;
    return nullptr;
  }
  return Keep(name);
}

bool GRegKey::SetString(const char* name, const char* text, uint32_t type, bool quiet) {
  std::string data = text ? text : "";
  // The reverse of what GetString does: line feeds become zeros, and the list gets a zero for its
  // last string and another for its end. Other types get the single zero.
  if (type == REG_MULTI_SZ) {
    for (char& c : data) {
      if (c == '\n') c = '\0';
    }
    data.push_back('\0');
  }
  data.push_back('\0');
  return Write(name, type, std::move(data), quiet);
}

bool GRegKey::SetDWORD(const char* name, uint32_t value, uint32_t type, bool quiet) {
  // The four bytes are in the machine's order, as GetDWORD reads them. GetDWORD returns them only
  // if the type given here is REG_DWORD.
  std::string data(4, '\0');
  memcpy(data.data(), &value, 4);
  return Write(name, type, std::move(data), quiet);
}

bool GRegKey::Write(const char* name, uint32_t type, std::string data, bool quiet) {
  if (!open_) {
    last_error_ = platform::kErrorInvalidHandle;
    return false;
  }
  // A key deleted since it was opened is not brought back by a write through
  // the old handle (ERROR_KEY_DELETED); a key opened for reading is not
  // written, as a read-only handle is not.
  std::shared_ptr<const platform::RegNode> snapshot;
  // Deletion is tested before access, so a read-only key that has gone reports the deletion.
  uint32_t result = !Node(snapshot) ? platform::kErrorKeyDeleted
                    : writable_     ? store_.SetValue(key_, {name ? name : "", type, std::move(data)})
                                    : platform::kErrorAccessDenied;
  last_error_ = static_cast<int32_t>(result);
  if (result == platform::kErrorSuccess) return true;
  if (quiet) return false;
  // ThrowError always throws, so no return value is needed after it.
  ThrowError(name);
}

const char* GRegKey::GetErrorText() {
  const char* text = platform::Win32ErrorText(static_cast<uint32_t>(last_error_));
  // The text is copied into the object, cut to the buffer's size if longer, and replaced by the
  // next call.
  snprintf(error_text_, sizeof error_text_, "%s", text ? text : "Unable to fetch error message!");
  return error_text_;
}

void GRegKey::ThrowError(const char* name) {
  refptr<GErrMsg> error = new GErrMsg('C', 19);
  error->SetAttr("name", name ? name : "");
  // Only keys below HKEY_LOCAL_MACHINE are written.
  error->SetAttr("keyname", GStr::Format("HKEY_LOCAL_MACHINE\\%s", path_.c_str()));
  // Reads last_error_, so it must still hold the code of the failed write at this point.
  error->SetAttr("reason", GetErrorText());
  error->SetAttr("user", GetUserIdentity(true, false));
  // The exception is thrown as a pointer, so a handler has to catch a GFatalExc pointer.
  throw new GFatalExc(error);
}

std::unique_ptr<platform::RegistryWatch> GRegKey::Watch(bool subtree, uint32_t filter) {
  // A closed key gives null without a change to last_error_.
  if (!open_) return nullptr;
  return store_.Watch(key_, subtree, filter);
}
