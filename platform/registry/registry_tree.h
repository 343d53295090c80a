// The in-memory form of the registry store: a tree of keys holding typed
// values, in the engine's code page.
//
// One RegNode type serves two purposes:
// - a layer: what one .reg file (or the program's state file) says, including
//   its deletions: a key marked `erase_below` removes what lower layers hold
//   at that path, a value marked `deleted` removes the lower layers' value;
// - a view: the merge of the layers, which holds neither mark (every key of a
//   view is present).
//
// Key and value names compare without regard to case (Windows-1252 letters
// folded to upper case, as the Windows registry folds) and keep the case they
// were written with. Subkeys are kept in case-insensitive order, values in the
// order they were first set.
//
// Value data is held as the 8-bit registry calls hand it out: string types
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as Windows-1252 bytes with their
// terminating NULs, every other type as its raw bytes.
//
// The trees of the store are at most kMaxRegKeyDepth keys deep below their
// root: the reader of .reg files and the store's writes refuse deeper keys
// (see CheckRegistryPath), so the functions below that walk such a tree
// recurse at most that many levels. Freeing and writing a tree (registry_text.h)
// take no stack per level at all, whatever its depth.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// Registry value types (the Windows numbers, which stored files carry).
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegQword = 11;

inline bool IsRegStringType(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// The limits of the registry this store stands in for: keys nest at most
// 512 levels below their root, and a key's name has at most 255 characters.
constexpr size_t kMaxRegKeyDepth = 512;
constexpr size_t kMaxRegKeyNameLength = 255;

// The case-folded form under which a key or value name is compared.
std::string FoldRegistryName(std::string_view name);

// Whether a path of key names from the root (root included) keeps within the
// limits above; false with a message saying which limit it passes.
bool CheckRegistryPath(const std::vector<std::string>& names, std::string& error);

struct RegValue {
  std::string name;  // "" is the default value ("@" in files)
  uint32_t type = kRegNone;
  std::string data;
  bool deleted = false;  // layers only: removes the value of lower layers

  bool operator==(const RegValue& other) const = default;
};

class RegNode {
 public:
  explicit RegNode(std::string name = {}) : name_(std::move(name)) {}
  RegNode(const RegNode&) = delete;
  RegNode& operator=(const RegNode&) = delete;
  ~RegNode();

  const std::string& name() const { return name_; }

  // Layers only: the key exists in this layer (a header named it, or a
  // subkey or a value was set in it); a node that merely leads to a deletion
  // further down is not present.
  bool present() const { return present_; }
  void set_present(bool present) { present_ = present; }
  // Layers only: lower layers' key at this path, with all below it, is removed.
  bool erase_below() const { return erase_below_; }
  void set_erase_below(bool erase) { erase_below_ = erase; }

  const std::vector<RegValue>& values() const { return values_; }
  const RegValue* FindValue(std::string_view name) const;
  // Sets or replaces (in place, keeping its position) a value.
  void SetValue(RegValue value);
  // Removes the values of these names (the others keep their order); returns
  // how many there were. One pass over the values, however many go.
  size_t RemoveValues(const std::vector<std::string>& names);
  void ClearValues();

  // Subkeys in case-insensitive order.
  const std::map<std::string, std::unique_ptr<RegNode>>& children() const { return children_; }
  RegNode* FindChild(std::string_view name) const;
  // The subkey of that name, created (not present) when missing.
  RegNode& Child(std::string_view name);
  bool RemoveChild(std::string_view name);
  void ClearChildren() { children_.clear(); }

  // Follows a path of key names below this node; null when one is missing.
  const RegNode* Find(const std::vector<std::string>& path) const;
  // Follows a path, creating missing nodes (not present).
  RegNode& Ensure(const std::vector<std::string>& path);

  std::unique_ptr<RegNode> Clone() const;

 private:
  // Where the value of that name is in values_; npos when there is none.
  size_t ValuePosition(std::string_view name) const;
  void IndexValues();

  std::string name_;
  bool present_ = false;
  bool erase_below_ = false;
  std::vector<RegValue> values_;
  // Folded name -> position in values_, kept once a key holds more values
  // than a scan finds quickly (a key may hold many thousands); empty below that.
  std::unordered_map<std::string, size_t> value_index_;
  std::map<std::string, std::unique_ptr<RegNode>> children_;
};

// Applies a layer onto a view: deletions remove, present keys and set values
// are added (a value that exists keeps its position and takes the new data).
void ApplyLayer(RegNode& view, const RegNode& layer);

// Applies a layer onto another layer, as a later file (or a write) of the same
// layer does: a deleted key drops what the base layer says below it.
void MergeLayer(RegNode& base, const RegNode& layer);

// Drops the deletions of a layer that remove nothing from `lower` (the view
// of the layers beneath it), and keys left saying nothing.
void PruneLayer(RegNode& layer, const RegNode* lower);

// A 64-bit digest of a key for change detection; null (an absent key) has a
// digest of its own. With `names` the subkey names count, with `values` the
// values' names, types and data; with `subtree` those of all keys below it,
// else only the key's own values and its subkeys' names.
uint64_t DigestKey(const RegNode* node, bool subtree, bool names, bool values);

}  // namespace platform
