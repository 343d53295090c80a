// XMLNode's making, attributes and lookup by paths of "id" values.
#include "engine/objects/xml/xml_node.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/xml/xml_tree.h"
#include "engine/values/model/gvar_node.h"

XMLNode::XMLNode(XMLTree* tree) : owner_(tree->GetOwner()), tree_(tree), parent_(nullptr), line_(0) {}

XMLNode::XMLNode(XMLNode* parent, const GStr& tag)
    : owner_(parent->owner_), tree_(parent->tree_), parent_(parent), tag_(tag), line_(parent->line_) {}

// Each child is copied by this same constructor with `this` as its parent, so the recursion goes
// as deep as the source. No checksums are made here: ReplaceInstance calls UpdateSanity on the
// finished copy.
XMLNode::XMLNode(const XMLNode& source, XMLNode* parent, XMLTree* tree)
    : owner_(tree->GetOwner()), tree_(tree), parent_(parent), tag_(source.tag_), line_(source.line_),
      body_(source.body_) {
  for (const refptr<GVarNode>& attribute : source.attributes_) {
    attributes_.Append(new GVarNode(attribute->GetName(), attribute->GetItem().get()));
  }
  children_.reserve(source.children_.size());
  for (const std::unique_ptr<XMLNode>& child : source.children_) {
    children_.push_back(std::make_unique<XMLNode>(*child, this, tree));
  }
}

// Deep trees are taken apart level by level, so that destroying one never
// recurses as deep as the tree.
XMLNode::~XMLNode() {
  std::vector<std::unique_ptr<XMLNode>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<XMLNode> node = std::move(pending.back());
    pending.pop_back();
    // The children move to `pending` before `node` is destroyed at the end of this turn, so its
    // own destructor finds an empty list and does not recurse.
    for (std::unique_ptr<XMLNode>& child : node->children_) pending.push_back(std::move(child));
    node->children_.clear();
  }
}

// The returned pointer stays valid when the vector grows, because only the owning pointers move,
// not the nodes.
XMLNode* XMLNode::AppendChild(std::unique_ptr<XMLNode> child) {
  children_.push_back(std::move(child));
  return children_.back().get();
}

void XMLNode::SetAttribute(const char* name, const char* text) {
  GStr lower(name);
  lower.MakeLower();
  refptr<ZenItem> value = new ZenItem(text);
  SetAttributeItem(lower, value.get());
}

void XMLNode::SetAttributeItem(const GStr& name, ZenItem* value) {
  for (const refptr<GVarNode>& attribute : attributes_) {
    if (attribute->GetName() == name) {
      attribute->SetItem(value);
      return;
    }
  }
  attributes_.Append(new GVarNode(name, value));
}

refptr<ZenItem> XMLNode::GetAttribute(const char* name) const {
  for (const refptr<GVarNode>& attribute : attributes_) {
    if (std::strcmp(attribute->GetName().c_str(), name) == 0) return attribute->GetItem();
  }
  return nullptr;
}

// Leaves `text` untouched when the attribute is missing.
bool XMLNode::GetAttributeText(const char* name, GStr& text) const {
  const refptr<ZenItem> value = GetAttribute(name);
  if (!value) return false;
  text = value->GetString();
  return true;
}

// Walks one segment per turn: "a/../b" goes to the child "a", back up and on to the child "b". An
// empty path or a trailing '/' ends at the node reached so far. ".." at a root makes `node` null,
// which ends the loop and gives null.
XMLNode* XMLNode::FindPath(const char* path) {
  XMLNode* node = this;
  if (!path) return node;
  const char* rest = path;
  while (node) {
    if (*rest == '/') ++rest;
    if (*rest == '\0') return node;
    const char* end = std::strchr(rest, '/');
    if (!end) end = rest + std::strlen(rest);
    const std::string_view segment(rest, static_cast<size_t>(end - rest));
    if (segment == "..") {
      node = node->parent_;
    } else {
      XMLNode* found = nullptr;
      for (const std::unique_ptr<XMLNode>& child : node->children_) {
        const refptr<ZenItem> id = child->GetAttribute("id");
        if (id && std::string_view(id->GetString()) == segment) {
          found = child.get();
          break;
        }
      }
      node = found;
    }
    rest = end;
  }
  return nullptr;
}

// An empty path_ means not computed yet. A node without an id, or below one without a path, gets
// "" back and stores nothing, so the next call tries again.
GStr XMLNode::GetPath() {
  if (!path_.IsEmpty()) return path_;
  if (!parent_) {
    path_ = tree_->GetName();
    RenewSanity();
    return path_;
  }
  GStr id;
  if (!GetAttributeText("id", id)) return GStr();
  GStr path = parent_->GetPath();
  if (path.IsEmpty()) return path;
  // For the id "menu", a parent path "/" gives "/menu" and a parent path "app" gives "app/menu".
  if (path[path.GetLength() - 1] != '/') path += '/';
  path += id;
  path_ = path;
  RenewSanity();
  return path_;
}

// Returns null for a root, which has no parent to take it from. The owning pointer is moved out
// before the erase, which would otherwise destroy this node while the method still runs; a caller
// that drops the result destroys the node as well.
std::unique_ptr<XMLNode> XMLNode::Detach() {
  std::unique_ptr<XMLNode> detached;
  if (XMLNode* parent = parent_) {
    auto found = std::find_if(parent->children_.begin(), parent->children_.end(),
                              [this](const std::unique_ptr<XMLNode>& child) { return child.get() == this; });
    if (found != parent->children_.end()) {
      detached = std::move(*found);
      parent->children_.erase(found);
    }
    parent_ = nullptr;
    parent->RenewSanity();
  }
  RenewSanity();
  return detached;
}

int XMLNode::Level() const {
  int level = 0;
  for (const XMLNode* node = parent_; node; node = node->parent_) ++level;
  return level;
}

XMLNodeIter::XMLNodeIter(const XMLNode* node, const char* tag) : node_(node), tag_(tag), filtered_(tag != nullptr) {
  Seek(0);
}

XMLNodeIter& XMLNodeIter::Next() {
  if (current_) Seek(position_ + 1);
  return *this;
}

void XMLNodeIter::First() {
  tag_.Empty();
  filtered_ = false;
  Seek(0);
}

// Stops on the first matching child at or after `from`, or leaves current_ null at the end. With
// the tag "a" over children a, b, a, the walk stops at position 0, then 2, then ends.
void XMLNodeIter::Seek(int from) {
  current_ = nullptr;
  const int count = node_ ? node_->GetChildCount() : 0;
  for (position_ = from; position_ < count; ++position_) {
    XMLNode* child = node_->GetChild(position_);
    if (!filtered_ || child->GetTag() == tag_) {
      current_ = child;
      return;
    }
  }
}
