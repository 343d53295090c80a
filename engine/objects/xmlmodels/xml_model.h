// XMLModel: an XML file of the source directory in the object cache, parsed
// once into an XMLTree and parsed again whenever the file changes.
//
// A load failure becomes the model's stored exception (every user raises it
// again until the next change) and leaves the model without a tree: H015
// ("url", "description") for a file that does not open, else the parser's
// error or H017. A model read from a packaged application data file keeps
// its tree for good.
//
// Trees are counted: a reader keeps the tree it got while a reload puts a
// new one in place. The tree is read and replaced under the object lock.
//
// Dirtying a model rebuilds the users built from it (modules, per-user
// views) and expires every other user; it never touches the shared
// directory, since the file itself is what other processes watch.
#pragma once

#include <iosfwd>

#include "common/refptr.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/xml/xml_tree.h"

class XMLModel : public CachedObject {
 public:
  // `file`: the physical file (null: none).
  XMLModel(const char* name, const char* file);
  ~XMLModel() override;

  // The model of `name` from the application's object cache (made by
  // Create when absent); `user` (may be null) is recorded as its user, so
  // that a change of the model reaches it. Z004 ("file" the name, "type"
  // "ZUL") when the cache holds another kind of object under the name. The
  // stored load failure is not raised here.
  static refptr<XMLModel> Find(const char* name, CachedObject* user);
  // The cache's factory: without `file`, the source directory joined with
  // the name from its first '/' (components matched without case when the
  // exact path does not exist); no file without a source directory or for a
  // name that would lead out of it.
  static GCacheObj* Create(const char* name, const char* file);
  // A model read from a record of an application data file.
  static refptr<XMLModel> ReadNew(std::istream& in);

  // Reloads when dirty, else the base flush.
  void Flush() override;
  // Parses the file into a new tree (see above).
  void Reload();
  void SetDirty(bool propagate, bool touch_shared) override;
  GStr Display(GHttpRequest& request) override;
  // The base record, then the tree (XMLTree::Write); W001 without a tree.
  void Write(std::ostream& out) override;
  void Read(std::istream& in) override;

  // The current tree; null before loading and after a failed load.
  refptr<XMLTree> GetTree();
  // A copy of the tree to change; null without one.
  refptr<XMLTree> CloneTree();

 protected:
  void SetTree(refptr<XMLTree> tree);
  // The physical file of `name` below the source directory; "" for none.
  static GStr FileOfName(const char* name);

 private:
  refptr<XMLTree> tree_;
};

// Z004 for a name the cache holds as another kind of object.
[[noreturn]] void RaiseNotAnXmlModel(const char* name);
