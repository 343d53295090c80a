// XMLTree: a tree of XMLNodes with what its nodes share: the owning cached
// object, the parser's line counter, the count of translatable nodes (the
// non-empty "uid" attributes the parser read), the root, and the mutex under
// which expansion and translation change the nodes.
//
// XMLInternalTree: a tree parsed from a text (XML embedded in a page, the
// text given to "xml2list"); its root is a document node whose children are
// the top-level elements and whose body is the text between them.
//
// Counted: pages and models keep a tree while they use it. A tree that is
// being built (loaded, read, cloned) is not shared yet and takes no lock;
// ExpandInstances and Translate wait for the mutex at most 30 s (W002).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>

#include "common/refptr.h"
#include "engine/foundation/sync/gsync.h"
#include "engine/foundation/text/gstr.h"
#include "engine/objects/xml/xml_node.h"

class CachedObject;

class XMLTree : public GSync, public RefBase_TS {
 public:
  static constexpr uint32_t kMutexWaitMs = 30000;

  // `owner` (may be null) is not counted: it owns the tree.
  explicit XMLTree(CachedObject* owner);
  ~XMLTree() override;

  // The owner's name; "" without one.
  virtual GStr GetName() const;
  // The owner's physical file, which messages name; "" without one.
  virtual GStr GetFileName() const;

  CachedObject* GetOwner() const { return owner_; }
  int32_t GetLineCount() const { return line_count_; }
  void SetLineCount(int32_t lines) { line_count_ = lines; }
  // The parser counts a line feed read.
  void CountLine() { ++line_count_; }
  int32_t GetTranslatableNodes() const { return translatable_; }
  void SetTranslatableNodes(int32_t count) { translatable_ = count; }
  void CountTranslatableNode() { ++translatable_; }

  XMLNode* GetRoot() const { return root_.get(); }
  // Replaces the root (destroying the old one).
  void SetRoot(std::unique_ptr<XMLNode> root) { root_ = std::move(root); }
  // The node a path of "id" values names from the root; null without root.
  XMLNode* FindNode(const char* path);

  // Parses an open file (from its current position); its single top-level
  // element becomes the root, lines counting from 1. H017 ("file") when the
  // file holds no element, and when it holds a second one (the first stays
  // the root). Parser errors pass; the root is then null.
  void Load(FILE* file);
  // A deep copy with the same owner and counts, every node checked first
  // (W012 on a corrupted node).
  refptr<XMLTree> Clone() const;
  // The tree part of the serial form: the line count, '/', the translatable
  // nodes, 'L', the root. Read takes the "/" part as optional (0 nodes) and
  // raises C005 without the 'L'.
  void Write(std::ostream& out) const;
  void Read(std::istream& in);
  // The tree's lines of the system-information page.
  GStr Display() const;

  // Under the tree mutex: expands the instances of the tree for `identity`
  // (used only when the application has the rights table, else 0); a tree
  // expanded for an identity then gives every node an access letter.
  void ExpandInstances(int32_t identity);
  // Under the tree mutex, when the tree has translatable nodes: translates
  // them from the application's translation table for `language` (null: the
  // request's), with the owner's guid as the file key.
  void Translate(const char* language);

  // How long ExpandInstances and Translate wait for the mutex (tests
  // shorten it).
  void SetMutexWait(uint32_t milliseconds) { mutex_wait_ms_.store(milliseconds); }

 private:
  CachedObject* owner_;
  int32_t line_count_ = 0;
  int32_t translatable_ = 0;
  std::unique_ptr<XMLNode> root_;
  std::atomic<uint32_t> mutex_wait_ms_{kMutexWaitMs};
};

class XMLInternalTree : public XMLTree {
 public:
  // A text given without a page: its messages name "[a string]", and its
  // lines count from 1.
  XMLInternalTree();
  // A text held by a page part: `page_file` is the physical file of the
  // part's page model (null when the part has none: "???"), and the lines
  // count from the part's line `line`.
  XMLInternalTree(const char* page_file, int32_t line);

  GStr GetName() const override { return GStr(); }
  GStr GetFileName() const override { return description_; }

  // Parses `text` (null: the text "(null)") into a new document node, which
  // replaces the root.
  void Load(const char* text);

 private:
  GStr description_;
  int32_t first_line_;
};
