// ComponentRegistry: the application's component registry, the XML file
// "/_components.xml" at the top of the source directory, cached as an
// XMLModel (never expanded or translated). A component is the element that
// a path of "id" values names below the top-level element; its tag is its
// kind:
//
//   <template id=".." src="/page.zml"/>     <include id=".." src=".."/>
//   <procedure id=".." src|file=".." name="proc"/>
//   <method id="http_propfind" src="/dav.zml" auth="false"/>
//
// Every answer is kept in a lookup table by "language@id" until the next
// flush (any reload of the file): entries are refreshed at most every 10
// seconds; an id that is not found is remembered as such, at most
// kMaxNotFound of them (the action handler asks for "http_" and whatever
// method a client sends), past which a not-found answer is not kept. A
// lookup that raised keeps nothing, so the next one tries again.
//
// Errors (GFatalExc*): C013 ("file", "line", "node", "attr") for a
// missing "src" or "name"; C020 (with "value") for an "auth" other than
// "true" or "false" in any case; C014 and C015 from the procedure's
// lookup; the page file's stored load failure, raised again.
//
// Threads: the whole lookup, refresh, flush and the page's block run under
// the object lock.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <unordered_map>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/objects/xmlmodels/xml_model.h"
#include "engine/pages/components/component_node.h"

class ComponentRegistry final : public XMLModel, public GCComponents {
 public:
  static constexpr size_t kMaxNotFound = 1000;

  ComponentRegistry(const char* name, const char* file);
  ~ComponentRegistry() override;

  // The object-cache seam's maker (ObjectCacheLayer::MakeComponents).
  static refptr<GCComponents> Make(const char* name, const char* file);
  // A registry read from a record of an application data file.
  static refptr<ComponentRegistry> ReadNew(std::istream& in);

  // The entry of `id` in `language` (null or empty: the request's); null
  // when the registry has no such component.
  refptr<ComponentNode> FindNode(const char* id, const char* language);

  // --- The seam (cached_catalogues.h) ---
  bool FindComponent(const char* id, const char* language, ComponentDefinition& found) override;
  // A registry file that is missing is no failure: the application then
  // has no components, and OPTIONS and other methods get their usual
  // answers. Any other load failure is raised again.
  void RethrowLoadError() override;

  // Reloads the file when dirty and forgets every entry.
  void Flush() override;
  GStr Display(GHttpRequest& request) override;

  // The number of entries kept (not-found ones included).
  size_t GetEntryCount();

 private:
  refptr<ComponentNode> Resolve(XMLNode& element, const char* id, const GStr& language);
  // An attribute the kind requires: C013 when it is missing.
  GStr Required(const XMLNode& element, const char* id, const char* attribute);
  [[noreturn]] void ThrowMissingAttribute(const XMLNode& element, const char* id, const char* attribute);
  [[noreturn]] void ThrowInvalidValue(const XMLNode& element, const char* id, const char* attribute,
                                      const GStr& value);

  std::unordered_map<GStr, refptr<ComponentNode>> entries_;
  size_t not_found_ = 0;
};
