// XmlTree: one libxml2 document and the nodes of it that hang nowhere
// (created, cloned or removed ones), shared by the document object and every
// node object made from it, so a node stays valid as long as anyone holds it.
// Nodes are never freed while the tree lives: replaced children and removed
// nodes become orphans, freed with the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

class XmlTree {
 public:
  explicit XmlTree(xmlDocPtr doc) : doc_(doc) {}
  ~XmlTree();
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;

  xmlDocPtr doc() const { return doc_; }
  // `node` (of this document, without parent) is freed with the tree unless
  // it has a parent by then.
  void AddOrphan(xmlNodePtr node) { orphans_.push_back(node); }
  // Moves the children of `node` to the orphans.
  void DetachChildren(xmlNodePtr node);
  // A node of this tree for a new place: `node` itself unlinked, or a deep
  // copy of it when it belongs to another document.
  xmlNodePtr Adopt(xmlNodePtr node);

  // The document's "SelectionNamespaces" ("xmlns:p='uri' ...").
  std::string selection_namespaces;

 private:
  xmlDocPtr doc_;
  std::vector<xmlNodePtr> orphans_;
};
using XmlTreeRef = std::shared_ptr<XmlTree>;

// A new tree holding an empty document.
XmlTreeRef NewXmlTree();

// Why a text did not parse: the first error libxml2 reported.
struct XmlParseFailure {
  int32_t code = 0;  // 0: none
  int32_t line = 0;
  int32_t column = 0;
  int32_t position = 0;  // byte offset of the line's start plus the column
  std::string reason;
  std::string source_line;  // the offending line, cut from the bytes
  std::string url;
};

struct XmlParseOptions {
  const char* url = nullptr;  // the base for relative references
  const char* encoding = nullptr;  // null: from the bytes
  bool validate = true;  // against the internal DTD, when there is one
  bool preserve_white_space = true;
};

// The tree of `bytes`, or null with `failure` filled. No external DTD or
// entity is loaded (xml_access_policy.h); internal entities are substituted
// within libxml2's depth and amplification limits.
XmlTreeRef ParseXmlTree(std::string_view bytes, const XmlParseOptions& options, XmlParseFailure& failure);
