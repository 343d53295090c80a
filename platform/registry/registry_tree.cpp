/*
 * Holds the registry tree and the operations that stack layers on it. A node finds values and
 * children by names folded to upper case and keeps the spelling it was given. A layer is a tree
 * that also carries deletion marks: applying it to a view carries the marks out, merging it into
 * another layer keeps them for later, and pruning drops those with nothing beneath to delete.
 * Digests reduce a key or its subtree to one number for comparison.
 */
#include "platform/registry/registry_tree.h"

namespace platform {
namespace {

// Windows-1252 upper case: ASCII letters, the accented letters of
// 0xE0-0xFE (0xF7 is the division sign), and the four pairs outside that range.
char FoldChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 0x20);
  // Lower and upper case lie 0x20 apart here, so 0xE9 becomes 0xC9. 0xFF is left to the switch, as
  // its upper case is not at that distance.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 0x20);
  switch (c) {
    case 0x9A: return static_cast<char>(0x8A);  // š
    case 0x9C: return static_cast<char>(0x8C);  // œ
    case 0x9E: return static_cast<char>(0x8E);  // ž
    case 0xFF: return static_cast<char>(0x9F);  // ÿ
    default: return static_cast<char>(c);
  }
}

// The 64-bit FNV-1a hash: XOR with the byte first, then multiply. It suits detecting changes; it
// is not a cryptographic hash.
class Fnv64 {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) hash_ = (hash_ ^ c) * 0x100000001b3ULL;
  }
  void AddNumber(uint64_t number) {
    // Takes the number's bytes in the host's order, so digests agree only between machines of the
    // same byte order.
    for (int i = 0; i < 8; ++i) Add(std::string_view(reinterpret_cast<const char*>(&number) + i, 1));
  }
  // Strings with their length, so that ("ab","c") and ("a","bc") differ.
  void AddField(std::string_view bytes) {
    AddNumber(bytes.size());
    Add(bytes);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

void DigestInto(const RegNode& node, bool subtree, bool names, bool values, Fnv64& fnv) {
  if (values) {
    fnv.AddNumber(node.values().size());
    for (const RegValue& value : node.values()) {
      fnv.AddField(value.name);
      fnv.AddNumber(value.type);
      fnv.AddField(value.data);
    }
  }
  // The number of children counts even when neither names nor subtrees are asked for, so adding or
  // removing a subkey changes the digest. Children come in folded order, but the names are hashed
  // as spelled.
  fnv.AddNumber(node.children().size());
  for (const auto& [folded, child] : node.children()) {
    if (names) fnv.AddField(child->name());
    if (subtree) DigestInto(*child, subtree, names, values, fnv);
  }
}

}  // namespace

std::string FoldRegistryName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldChar(static_cast<unsigned char>(c));
  return folded;
}

bool CheckRegistryPath(const std::vector<std::string>& names, std::string& error) {
  // `names` includes the root, which is level 0; hence the one extra entry and the subtraction in
  // the message.
  if (names.size() > kMaxRegKeyDepth + 1) {
    error = "the key is " + std::to_string(names.size() - 1) + " levels deep; a key may lie at most " +
            std::to_string(kMaxRegKeyDepth) + " levels below its root";
    return false;
  }
  for (const std::string& name : names) {
    if (name.size() > kMaxRegKeyNameLength) {
      error = "the key name \"" + name.substr(0, 32) + "...\" is " + std::to_string(name.size()) +
              " characters long; a key name may have at most " + std::to_string(kMaxRegKeyNameLength);
      return false;
    }
  }
  return true;
}

RegNode::~RegNode() {
  // Subtrees are taken apart from a list rather than by each node's
  // destructor in turn, which would take stack for every level.
  std::vector<std::unique_ptr<RegNode>> pending;
  auto take_children = [&pending](RegNode& node) {
    for (auto& [folded, child] : node.children_) pending.push_back(std::move(child));
    node.children_.clear();
  };
  take_children(*this);
  while (!pending.empty()) {
    // The node is emptied before it is destroyed at the end of this round, so its own destructor
    // finds no children and the stack stays flat however deep the tree is.
    std::unique_ptr<RegNode> node = std::move(pending.back());
    pending.pop_back();
    take_children(*node);
  }
}

namespace {

// Up to this many values a key is scanned; beyond, it keeps an index.
constexpr size_t kScannedValues = 16;

// Gives the same answer as comparing two FoldRegistryName results, without building the strings.
// The lengths can be compared first because folding maps one byte to one byte.
bool SameFoldedName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(static_cast<unsigned char>(a[i])) != FoldChar(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

size_t RegNode::ValuePosition(std::string_view name) const {
  // An empty index means that the key is small enough to scan. Otherwise the index must cover all
  // values, since a name missing from it counts as absent.
  if (value_index_.empty()) {
    for (size_t i = 0; i < values_.size(); ++i) {
      if (SameFoldedName(values_[i].name, name)) return i;
    }
    return std::string::npos;
  }
  auto it = value_index_.find(FoldRegistryName(name));
  return it == value_index_.end() ? std::string::npos : it->second;
}

void RegNode::IndexValues() {
  value_index_.clear();
  if (values_.size() <= kScannedValues) return;
  value_index_.reserve(values_.size());
  for (size_t i = 0; i < values_.size(); ++i) value_index_.emplace(FoldRegistryName(values_[i].name), i);
}

const RegValue* RegNode::FindValue(std::string_view name) const {
  size_t position = ValuePosition(name);
  return position == std::string::npos ? nullptr : &values_[position];
}

void RegNode::SetValue(RegValue value) {
  size_t position = ValuePosition(value.name);
  if (position != std::string::npos) {
    // Replacing keeps the position and takes over the new spelling. The index stays right, as both
    // spellings fold to the same entry.
    values_[position] = std::move(value);
    return;
  }
  values_.push_back(std::move(value));
  if (!value_index_.empty()) {
    value_index_.emplace(FoldRegistryName(values_.back().name), values_.size() - 1);
  } else if (values_.size() > kScannedValues) {
    // The value that takes the key from 16 to 17 builds the whole index; later ones add their own
    // entry above.
    IndexValues();
  }
}

size_t RegNode::RemoveValues(const std::vector<std::string>& names) {
  std::vector<bool> doomed(values_.size());
  size_t removed = 0;
  for (const std::string& name : names) {
    size_t position = ValuePosition(name);
    // Nothing moves while names are looked up, so the positions stay valid. A name given twice, or
    // in two spellings, counts once.
    if (position == std::string::npos || doomed[position]) continue;
    doomed[position] = true;
    ++removed;
  }
  if (removed == 0) return 0;
  size_t kept = 0;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (doomed[i]) continue;
    // Survivors close up in order: removing b from a, b, c, d moves c to 1 and d to 2, and the
    // resize drops the tail. This is one pass however many values go.
    if (kept != i) values_[kept] = std::move(values_[i]);
    ++kept;
  }
  values_.resize(kept);
  // Positions have shifted, so the index is rebuilt, or left empty if the key is small enough to
  // scan again.
  IndexValues();
  return removed;
}

void RegNode::ClearValues() {
  values_.clear();
  value_index_.clear();
}

RegNode* RegNode::FindChild(std::string_view name) const {
  auto it = children_.find(FoldRegistryName(name));
  return it == children_.end() ? nullptr : it->second.get();
}

RegNode& RegNode::Child(std::string_view name) {
  auto& slot = children_[FoldRegistryName(name)];
  // A key that exists keeps the spelling it was created with; a later request in another case
  // returns the same node.
  if (!slot) slot = std::make_unique<RegNode>(std::string(name));
  return *slot;
}

bool RegNode::RemoveChild(std::string_view name) { return children_.erase(FoldRegistryName(name)) > 0; }

const RegNode* RegNode::Find(const std::vector<std::string>& path) const {
  const RegNode* node = this;
  for (const std::string& name : path) {
    node = node->FindChild(name);
    if (!node) return nullptr;
  }
  return node;
}

RegNode& RegNode::Ensure(const std::vector<std::string>& path) {
  RegNode* node = this;
  // Missing nodes are created on the way but not marked present here; that is left to the caller.
  for (const std::string& name : path) node = &node->Child(name);
  return *node;
}

std::unique_ptr<RegNode> RegNode::Clone() const {
  auto copy = std::make_unique<RegNode>(name_);
  copy->present_ = present_;
  copy->erase_below_ = erase_below_;
  copy->values_ = values_;
  // The index holds positions rather than pointers, so it is valid for the copied values as it
  // stands.
  if (!value_index_.empty()) copy->value_index_ = value_index_;
  for (const auto& [folded, child] : children_) copy->children_.emplace(folded, child->Clone());
  return copy;
}

namespace {

// Whether applying the layer node makes a key exist: it is present, or a key
// below it is (creating a key creates its parents).
bool CreatesKeys(const RegNode& layer) {
  if (layer.present()) return true;
  for (const auto& [folded, child] : layer.children()) {
    if (CreatesKeys(*child)) return true;
  }
  return false;
}

void ApplyChild(RegNode& view_parent, const RegNode& layer) {
  // The erase comes before the lookup, so a key that is deleted and then set again starts out
  // empty instead of keeping old values.
  if (layer.erase_below()) view_parent.RemoveChild(layer.name());
  RegNode* view = view_parent.FindChild(layer.name());
  if (!view) {
    // A layer node that merely leads to deletions must not bring a missing key into being.
    if (!CreatesKeys(layer)) return;
    view = &view_parent.Child(layer.name());
    view->set_present(true);
  }
  ApplyLayer(*view, layer);
}

}  // namespace

// The marks on the top node itself are not looked at; ApplyChild handles them for the nodes below.
void ApplyLayer(RegNode& view, const RegNode& layer) {
  // A layer names each value once, so its deletions and settings touch
  // different values and may be applied apart, the deletions in one pass.
  std::vector<std::string> deleted;
  for (const RegValue& value : layer.values()) {
    if (value.deleted) {
      deleted.push_back(value.name);
    } else {
      view.SetValue(value);
    }
  }
  view.RemoveValues(deleted);
  for (const auto& [folded, child] : layer.children()) ApplyChild(view, *child);
}

void MergeLayer(RegNode& base, const RegNode& layer) {
  // The base is a layer too, so the erase is recorded as well as carried out: what lies under the
  // base still has to go. Values marked deleted are likewise stored below, not removed.
  if (layer.erase_below()) {
    base.ClearValues();
    base.ClearChildren();
    base.set_present(false);
    base.set_erase_below(true);
  }
  if (layer.present()) base.set_present(true);
  for (const RegValue& value : layer.values()) {
    base.SetValue(value);
    base.set_present(true);
  }
  for (const auto& [folded, child] : layer.children()) MergeLayer(base.Child(child->name()), *child);
}

void PruneLayer(RegNode& layer, const RegNode* lower) {
  if (layer.erase_below() && !lower) layer.set_erase_below(false);
  // If the erase mark stays, nothing from beneath shows through. Deletions inside the key are then
  // pointless, and its children are pruned as if there were nothing below them.
  const RegNode* below = layer.erase_below() ? nullptr : lower;
  std::vector<std::string> pointless;
  for (const RegValue& value : layer.values()) {
    if (value.deleted && (!below || !below->FindValue(value.name))) pointless.push_back(value.name);
  }
  layer.RemoveValues(pointless);
  std::vector<std::string> empty;
  for (const auto& [folded, child] : layer.children()) {
    PruneLayer(*child, below ? below->FindChild(child->name()) : nullptr);
    // Checked after the recursion, so a child emptied by its own pruning goes too, and a chain of
    // empty nodes disappears from the bottom up. Names are collected because removing a child here
    // would break the iteration.
    if (!child->present() && !child->erase_below() && child->values().empty() && child->children().empty()) {
      empty.push_back(child->name());
    }
  }
  for (const std::string& name : empty) layer.RemoveChild(name);
}

uint64_t DigestKey(const RegNode* node, bool subtree, bool names, bool values) {
  Fnv64 fnv;
  if (!node) {
    // Keeps a missing key apart from an existing empty one, which hashes its zero counts.
    fnv.Add("absent");
    return fnv.value();
  }
  DigestInto(*node, subtree, names, values, fnv);
  return fnv.value();
}

}  // namespace platform
