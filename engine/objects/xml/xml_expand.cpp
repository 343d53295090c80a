// Instance expansion and access letters.
//
// An "instance" element is replaced by a copy of the element its
// "interface" attribute names (a path of "id" values relative to the
// instance's parent), with the instance's attributes, text and children laid
// over the copy. Two guards keep a document from expanding without end:
// - a reference to a node being expanded (an ancestor of the instance, ""
//   and ".." included, or an interface whose expansion led here) is refused
//   with H014, as a reference to the instance itself is;
// - one expansion makes at most kMaxExpansionNodes nodes by copying, and
//   nests at most XMLNode::kMaxDepth nodes deep (W013 beyond either):
//   interfaces made of instances of other interfaces multiply.
#include <algorithm>
#include <vector>

#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/xml/xml_environment.h"
#include "engine/objects/xml/xml_errors.h"
#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/values/model/gvar_node.h"

namespace {

constexpr int64_t kMaxExpansionNodes = 100000;

int64_t CountNodes(const XMLNode& top) {
  int64_t count = 0;
  std::vector<const XMLNode*> pending{&top};
  while (!pending.empty()) {
    const XMLNode* node = pending.back();
    pending.pop_back();
    ++count;
    for (int i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
  }
  return count;
}

// H013, H014 or H026 for the reference of an instance.
[[noreturn]] void RaiseReferenceError(int number, const char* attribute, const GStr& reference,
                                      const XMLNode& instance) {
  XmlError('H', number)
      .Text(attribute, reference)
      .Text("file", instance.GetTree()->GetFileName())
      .Number("line", instance.GetLine())
      .RaiseHttp();
}

}  // namespace

// What one expansion carries through its calls.
struct XMLExpansion {
  int32_t identity;
  GCRights* rights;
  refptr<GCacheObj> held_rights;  // the rights taken from the cache
  std::vector<const XMLNode*> active;  // the nodes being expanded, outermost first
  int64_t copied = 0;  // nodes made by copies
};

bool XMLNode::ExpandInstances(int32_t identity, GCRights* rights) {
  XMLExpansion expansion{identity, rights, nullptr, {}, 0};
  return Expand(expansion);
}

bool XMLNode::Expand(XMLExpansion& expansion) {
  TraceScope trace("XMLNode::ExpandInstances", [&] {
    return GStr::Format("identity = %ld, path='%s'", static_cast<long>(expansion.identity), GetPath().c_str());
  });
  if (expanded_) return false;
  if (expansion.identity != 0 && !expansion.rights && XmlEnv().HasRightsTable()) {
    refptr<GCacheObj> cached = XmlEnv().FindCachedObject("rights");
    auto* gcr = dynamic_cast<GCRights*>(cached.get());
    if (!gcr) ThrowAssertion("gcr!=NULL", "xmlnode", __LINE__);
    expansion.held_rights = cached;
    expansion.rights = gcr;
  }
  if (static_cast<int>(expansion.active.size()) > kMaxDepth) RaiseTooDeep(*this, line_, kMaxDepth);
  expansion.active.push_back(this);
  try {
    const int count = GetChildCount();
    for (int i = 0; i < count; ++i) {
      XMLNode* child = children_[static_cast<size_t>(i)].get();
      child->Expand(expansion);
      if (child->tag_ == "instance") ReplaceInstance(expansion, i);
    }
    if (expansion.rights && expansion.identity != 0) {
      const GStr path = GetPath();
      if (!path.IsEmpty()) {
        if (refptr<RightsNode> found = expansion.rights->Find(expansion.identity, path.c_str(), parent_ ? 0 : 1)) {
          access_ = found->modes[2];
          TraceLine("Actual rights for path '%s' = '%c'", path.c_str(), access_);
        }
      }
    }
  } catch (...) {
    expansion.active.pop_back();
    RenewSanity();
    throw;
  }
  expansion.active.pop_back();
  expanded_ = true;
  RenewSanity();
  return true;
}

void XMLNode::ReplaceInstance(XMLExpansion& expansion, int index) {
  const XMLNode& instance = *children_[static_cast<size_t>(index)];
  GStr reference;
  if (!instance.GetAttributeText("interface", reference)) return;
  if (reference.GetLength() > 0 && reference[0] == '/') RaiseReferenceError(26, "instance", reference, instance);
  XMLNode* target = FindPath(reference.c_str());
  if (!target) RaiseReferenceError(13, "interface", reference, instance);
  if (target == &instance ||
      std::find(expansion.active.begin(), expansion.active.end(), target) != expansion.active.end()) {
    RaiseReferenceError(14, "instance", reference, instance);
  }
  target->Expand(expansion);
  expansion.copied += CountNodes(*target);
  if (expansion.copied > kMaxExpansionNodes) {
    RaiseTooDeep(instance, instance.line_, static_cast<int>(kMaxExpansionNodes));
  }
  auto copy = std::make_unique<XMLNode>(*target, this, tree_);
  copy->OverrideData(instance);
  copy->Expand(expansion);
  copy->UpdateSanity();
  children_[static_cast<size_t>(index)] = std::move(copy);
}

void XMLNode::OverrideData(const XMLNode& instance) {
  TraceScope trace("XMLNode::OverrideData", [&] {
    return GStr::Format("our type = '%s', refs type = '%s'", tag_.c_str(), instance.tag_.c_str());
  });
  line_ = instance.line_;
  for (const refptr<GVarNode>& attribute : instance.attributes_) {
    SetAttributeItem(attribute->GetName(), attribute->GetItem().get());
  }
  if (!instance.body_.IsEmpty()) body_ = instance.body_;
  OverrideChildren(instance);
  RenewSanity();
}

void XMLNode::OverrideChildren(const XMLNode& instance) {
  for (const std::unique_ptr<XMLNode>& child : instance.children_) {
    GStr id;
    if (!child->GetAttributeText("id", id)) {
      XmlError('H', 10)
          .Text("arg", "id")
          .Text("tagname", child->tag_)
          .Text("file", tree_->GetFileName())
          .Number("line", child->line_)
          .RaiseHttp();
    }
    XMLNode* named = FindPath(id.c_str());
    if (!named) {
      XmlError('H', 11).Text("id", id).Text("file", tree_->GetFileName()).Number("line", child->line_).RaiseHttp();
    }
    if (named->tag_ != child->tag_) {
      XmlError('H', 12)
          .Text("type1", named->tag_)
          .Text("type2", child->tag_)
          .Text("file", tree_->GetFileName())
          .Number("line", child->line_)
          .RaiseHttp();
    }
    named->OverrideData(*child);
  }
}

void XMLNode::InheritAccess() {
  if (access_ == kNoAccess) access_ = parent_ ? parent_->access_ : 'D';
  for (const std::unique_ptr<XMLNode>& child : children_) {
    child->CheckSanity(this);
    child->InheritAccess();
  }
  RenewSanity();
}
