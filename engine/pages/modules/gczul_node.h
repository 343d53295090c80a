// GCZulNode: one element of a ".zul" module, resolved from a request path
// such as "/m/list.zul/a/b" (module "/m/list.zul", label "a/b": a path of
// "id" values from the top element) once per identity and language, and kept
// in the object cache under the per-user name of the path.
//
// Loading finds the element in the module's XML view for the node's
// identity and language, and keeps its "label" attribute, the element as a
// hash value (the "instance" its template reads) and the full path of its
// template page: the element's "template" attribute (relative to the
// module's directory), else the page of the registry's template component
// whose id is the element's tag. The node is a user of that view and, once
// it looked there, of the registry (also when the registry failed to load or
// had no such template), so that a change of either rebuilds it. Errors:
// H002 when the label names no element, H003 when the element has no
// template; both are kept as the node's load failure.
//
// Threads: loading, and reading what it set, run under the object lock.
#pragma once

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/foundation/text/gstr.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/values/model/zen_item.h"

class XMLNode;

class GCZulNode final : public CachedObject {
 public:
  // Asserts (W001) `file`=="null" and a ".zul/" (any case) after the name's
  // first '/'.
  GCZulNode(const char* name, const char* file);
  ~GCZulNode() override;

  // The cache's factory.
  static GCacheObj* Create(const char* name, const char* file);
  // The node of `path` (cut at its first '?') for `identity` and `language`
  // (either may be null), loaded; W001 "zulnode!=NULL" when the cache holds
  // another kind of object under its name.
  static refptr<GCZulNode> Find(const GStr& path, IdentityNode* identity, const char* language);

  // Loads a dirty node; a load failure is kept (every user raises it).
  void Flush() override;
  GStr Display(GHttpRequest& request) override;
  bool BuiltFromRights() const override { return true; }

  // The element as a hash value; null before a successful load.
  refptr<ZenItem> GetComponent();
  // The full path of the template page; "" before a successful load.
  GStr GetTemplate();
  const GStr& GetModulePath() const { return module_path_; }
  const GStr& GetLabel() const { return label_; }

 private:
  void Load();
  // The template page of an element without "template": the registry's
  // template component of its tag; "" when there is none.
  GStr TemplateFromRegistry(const XMLNode& element);

  GStr module_path_;
  GStr label_;
  refptr<IdentityNode> identity_;
  GStr language_;
  int32_t line_ = -1;
  GStr label_text_;
  refptr<ZenItem> instance_;
  GStr template_;
};
