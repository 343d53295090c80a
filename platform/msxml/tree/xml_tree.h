// XmlTree: one libxml2 document and its detached nodes (created, cloned or
// removed ones, hanging nowhere), shared by the document object and every
// node object made from it, so a node stays valid as long as anyone holds
// it. While the tree lives no node is ever freed: a node taken out of the
// document (removed, replaced, its text overwritten) joins the detached
// nodes, and a detached node put in place leaves them; the tree frees what is
// still detached, then the document. Every change of where a node hangs goes
// through the tree, which keeps that account, and never merges adjacent text
// nodes as libxml2's own linking does. Used inside the process-wide COM
// critical section.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <libxml/tree.h>

class XmlNodeAccess;

class XmlTree {
 public:
  explicit XmlTree(xmlDocPtr doc) : doc_(doc) {}
  ~XmlTree();
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;

  xmlDocPtr doc() const { return doc_; }

  // `node`, new in this document and without parent, is detached.
  void AddDetached(xmlNodePtr node);
  // Takes `node` (an attribute too) out of where it hangs; it is detached.
  void Detach(xmlNodePtr node);
  // Detaches the children of `node`.
  void DetachChildren(xmlNodePtr node);
  // Puts `node` (of this document) under `parent` before `before` (one of
  // its children; null: last), taking it from where it hung.
  void InsertChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before);
  // Puts `attribute` (of this document) last among the attributes of
  // `element`, taking it from where it hung.
  void InsertAttribute(xmlNodePtr element, xmlAttrPtr attribute);
  // A node of this document for a new place: `node` itself, or a detached
  // deep copy of it when it belongs to another document; null when it
  // cannot be copied.
  xmlNodePtr Adopt(xmlNodePtr node);

  // The node object that stands for `node`, so that a node reached twice is
  // one object: recorded by the object and forgotten by it when it goes.
  XmlNodeAccess* ObjectOf(xmlNodePtr node) const;
  void RecordObject(xmlNodePtr node, XmlNodeAccess* object);
  // Forgets `object` when it still stands for `node`.
  void ForgetObject(xmlNodePtr node, const XmlNodeAccess* object);

  // The document's "SelectionNamespaces" ("xmlns:p='uri' ...").
  std::string selection_namespaces;

 private:
  // Takes `node` from where it hangs: unlinked, or no longer detached.
  void Lift(xmlNodePtr node);

  xmlDocPtr doc_;
  std::unordered_set<xmlNodePtr> detached_;
  std::unordered_map<xmlNodePtr, XmlNodeAccess*> objects_;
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
  // null: from the bytes; else the bytes are read in it, and the encoding
  // their declaration names is kept as the one to save in.
  const char* encoding = nullptr;
  bool validate = true;  // against the internal DTD, when there is one
  bool preserve_white_space = true;
};

// The tree of `bytes`, or null with `failure` filled. No external DTD or
// entity is loaded (xml_access_policy.h); internal entities are substituted
// within libxml2's depth and amplification limits.
XmlTreeRef ParseXmlTree(std::string_view bytes, const XmlParseOptions& options, XmlParseFailure& failure);
