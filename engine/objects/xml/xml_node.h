// XMLNode: one element of a tree that the engine's own XML parser read (the
// component registry, the XML models of ".zul" modules, XML embedded in
// pages, the text of "xml2list").
//
// A node belongs to an XMLTree (xml_tree.h), which owns the root and gives
// the line counter, the count of translatable nodes ("uid" attributes), the
// mutex under which trees change, and the names used in messages. A node
// owns its children and its attribute entries; attribute values are counted
// ZenItems that copies of the node share, so a value is never changed in
// place: a new value item replaces the old one.
//
// Errors: the parser raises its coded errors (H004, H006, H007, H019-H023)
// as GHttpExc* with "file" (the tree's file name) and "line"; more than
// kMaxDepth nested elements raise W013 ("limit", "location" "file:line"),
// and a file that cannot be read W017 ("winfunc" "read"). When parsing
// raises, the nodes made so far stay attached to the node being parsed: the
// caller discards the tree. Read raises C005 on a malformed serial form.
//
// Self-check: every node keeps two 16-bit checksums and a copy of its fixed
// part (the members from owner to path), renewed at the end of every
// operation that changes it; CheckSanity compares them before use and
// raises W012 on a difference.
//
// Threads: nodes have no lock. A tree is parsed or read before it is
// shared; expansion and translation change nodes under the tree's mutex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/serial/gvar_node_list.h"

class CachedObject;
class GCRights;
class GCTranslation;
class XMLParseSource;
class XMLTree;
struct XMLExpansion;

class XMLNode {
 public:
  // Nesting deeper than this many elements is refused: the parser, the
  // reader of the serial form, expansion and ToHash recurse once per level.
  static constexpr int kMaxDepth = 256;
  // The access letter of a node no rights apply to.
  static constexpr char kNoAccess = ' ';

  // A root of `tree`: no tag, line 0.
  explicit XMLNode(XMLTree* tree);
  // A child of `parent` with the tag `tag` and, until its content is parsed,
  // the parent's line; the caller appends it (AppendChild).
  XMLNode(XMLNode* parent, const GStr& tag);
  // A deep copy of `source` under `parent` (may be null) in `tree`: tag,
  // line and body copied, the attribute values shared, the children copied;
  // not expanded, no access letter, no path.
  XMLNode(const XMLNode& source, XMLNode* parent, XMLTree* tree);
  ~XMLNode();
  XMLNode(const XMLNode&) = delete;
  XMLNode& operator=(const XMLNode&) = delete;

  // --- Parsing ---
  // Parses an open file (read from its current position) into this node.
  void LoadFile(FILE* file);
  // Parses a private copy of `text` (up to its NUL) into this node.
  void LoadText(const char* text);
  // Reads this element's content up to its end tag (the end of the input for
  // a root) from `source`; `level` is the node's nesting level (0 for a
  // root).
  void Load(XMLParseSource& source, int level);
  // Fills the attributes from the attribute text of a start tag.
  void ParseAttrs(const GStr& text);
  // Replaces the character entity references of `text` in place; errors
  // name this node.
  void DecodeEntities(GStr& text) const;

  // --- Attributes ---
  // Lower-cases `name` and sets a string value of `text`.
  void SetAttribute(const char* name, const char* text);
  // Replaces the value of the entry named exactly `name` in its place, else
  // appends an entry.
  void SetAttributeItem(const GStr& name, ZenItem* value);
  // The value of the entry named exactly `name` (names are lower case), or
  // null.
  refptr<ZenItem> GetAttribute(const char* name) const;
  // The attribute's text; false when the node has no such attribute.
  bool GetAttributeText(const char* name, GStr& text) const;
  const GVarNodeList& GetAttributes() const { return attributes_; }

  // --- Lookup ---
  // The node a path of "id" values names from this one: a leading '/' is
  // skipped, ".." is the parent, any other segment the first child whose
  // "id" equals it; null when a step finds nothing. A null path is this node.
  XMLNode* FindPath(const char* path);
  // The path of "id" values: the tree's name for a root, the parent's path
  // and "/" and the id for a node with an id whose parent has a path, else
  // "". Kept once computed.
  GStr GetPath();
  // Takes the node out of its parent's children; the caller owns it then.
  std::unique_ptr<XMLNode> Detach();

  // --- Instances, access letters, translation, list values ---
  // Expands the "instance" elements of the subtree for `identity` (0: none)
  // and sets access letters from `rights` (null: the application's rights
  // when needed). False when the node was expanded already.
  bool ExpandInstances(int32_t identity, GCRights* rights);
  // Lays the data of `instance` over this node (a copy of its interface).
  void OverrideData(const XMLNode& instance);
  // Gives every node with no access letter its parent's letter ('D' at a
  // root).
  void InheritAccess();
  // Translates the nodes of the subtree that have a "uid" from `table`, for
  // the file `file_key` in `language` (null: the request's language).
  void Translate(const GStr& file_key, const char* language, GCTranslation& table);
  // Adds the node's list value to `target` (a list), under its "id" ("#"
  // before an id of digits only) or unnamed; nodes with the access letter
  // 'D' are left out with their subtrees. S007 (GFatalExc*) for an id the
  // target holds already.
  void ToHash(ZenItem& target) const;

  // --- Serial form (packaged application data files) ---
  // tag NUL, line, 'B', the attributes (GVarNodeList form), 'A', body NUL,
  // 'T' or 'F' (expanded), child count, '<', the children, '>'.
  void Write(std::ostream& out) const;
  // Reads this node and its subtree; `level` as for Load.
  void Read(std::istream& in, int level = 0);

  // --- Self-check ---
  // Renews the checksums and the backup of this node and every node below.
  void UpdateSanity();
  // Compares this node with its records; `parent` (may be null) is named in
  // the report. W012 (GFatalExc*) on a difference.
  void CheckSanity(const XMLNode* parent) const;
  // CheckSanity of every node below, each with its parent.
  void CheckSanityRecursive() const;

  // --- Members ---
  CachedObject* GetOwner() const { return owner_; }
  XMLTree* GetTree() const { return tree_; }
  XMLNode* GetParent() const { return parent_; }
  const GStr& GetTag() const { return tag_; }
  int32_t GetLine() const { return line_; }
  const GStr& GetBody() const { return body_; }
  bool IsExpanded() const { return expanded_; }
  char GetAccess() const { return access_; }
  int GetChildCount() const { return static_cast<int>(children_.size()); }
  XMLNode* GetChild(int index) const { return children_[static_cast<size_t>(index)].get(); }
  // Appends a child made for this node (with this node as its parent).
  XMLNode* AppendChild(std::unique_ptr<XMLNode> child);

 private:
  // The members from owner to path, as the self-check copies them: the
  // strings by the address of their characters.
  struct FixedPart {
    const void* owner;
    const void* tree;
    const void* parent;
    const char* tag;
    const char* body;
    const char* path;
    int32_t line;
    int32_t flags;  // expanded flag and access letter
  };

  FixedPart Snapshot() const;
  uint16_t MemberChecksum() const;
  // Renews the records of this node only.
  void RenewSanity();
  [[noreturn]] void ReportCorruption(int reason, const XMLNode* parent, const FixedPart& found) const;

  // The parser's steps (xml_parser.cpp). ParseContent is Load without
  // renewing the records.
  void ParseContent(XMLParseSource& source, int level);
  void ReadReference(XMLParseSource& source, std::string& body);
  void ReadTag(XMLParseSource& source, std::string& tag) const;
  // True when the tag ended this element.
  bool HandleTag(XMLParseSource& source, const std::string& tag, int32_t tag_line, std::string& body, int level);
  void LoadChild(XMLParseSource& source, const std::string& tag, int32_t tag_line, int level);
  // H006 for input that ends inside this element or inside a construct of
  // the kind `type`.
  [[noreturn]] void RaiseEndOfInput(const GStr& type) const;
  // H007 or H023 for the attribute `name`.
  [[noreturn]] void RaiseAttributeError(int number, const GStr& name) const;
  [[noreturn]] void RaiseEntityError(int number, const GStr& entity) const;

  // Expansion (xml_expand.cpp).
  bool Expand(XMLExpansion& expansion);
  void ReplaceInstance(XMLExpansion& expansion, int index);
  void OverrideChildren(const XMLNode& instance);
  // ToHash at nesting `level`.
  void AddListValue(ZenItem& target, int level) const;
  int Level() const;

  CachedObject* owner_;
  XMLTree* tree_;
  XMLNode* parent_;
  GStr tag_;
  int32_t line_;
  GStr body_;
  bool expanded_ = false;
  char access_ = kNoAccess;
  GStr path_;
  uint16_t fixed_checksum_ = 0;
  uint16_t member_checksum_ = 0;
  std::unique_ptr<FixedPart> backup_;
  GVarNodeList attributes_;
  std::vector<std::unique_ptr<XMLNode>> children_;
};

// Walks the children of a node, optionally only those of one tag.
class XMLNodeIter {
 public:
  // On the first child (whose tag equals `tag`, when given); `node` may be
  // null.
  explicit XMLNodeIter(const XMLNode* node, const char* tag = nullptr);

  // The current child; null at the end.
  XMLNode* Current() const { return current_; }
  // On to the next child (of the tag, when one was given).
  XMLNodeIter& Next();
  // Back on the first child; the tag is dropped.
  void First();

 private:
  void Seek(int from);

  const XMLNode* node_;
  XMLNode* current_ = nullptr;
  int position_ = 0;
  GStr tag_;
  bool filtered_ = false;
};
