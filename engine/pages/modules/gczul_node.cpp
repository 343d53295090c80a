/*
 * Resolves a request path to one element of a module and to the page that renders it, and keeps
 * the result as a cached object. Find builds a cache key from path, identity and language; the
 * constructor takes the same key apart again. Flush calls Load when the node is dirty, and Load
 * either fills in the element's hash value and template or raises an error that Flush stores. The
 * getters for those results take the same object lock that Flush holds while loading.
 */
#include "engine/pages/modules/gczul_node.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "engine/core/global/gglobal.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/full_path.h"
#include "engine/objects/cache/identity_key.h"
#include "engine/objects/cache/source_file_path.h"
#include "engine/objects/xml/xml_tree.h"
#include "engine/objects/xmlmodels/xml_user_model.h"
#include "engine/values/serial/independent_copy.h"

namespace {

constexpr char kSource[] = "c_zul";
constexpr std::string_view kExtension = ".zul/";

// Where ".zul/" (any case) begins after the name's first '/'; npos when
// there is none.
size_t FindExtension(std::string_view name) {
  const size_t slash = name.find('/');
  if (slash == std::string_view::npos) return std::string_view::npos;
  // The bound keeps the comparison inside the view, which need not end in a NUL. The first match
  // wins, so a later ".zul/" belongs to the label.
  for (size_t at = slash; at + kExtension.size() <= name.size(); ++at) {
    if (strncasecmp(name.data() + at, kExtension.data(), kExtension.size()) == 0) return at;
  }
  return std::string_view::npos;
}

struct NodeName {
  GStr module_path;  // from the first '/' up to and including ".zul"
  GStr label;        // after ".zul/"
};

NodeName SplitName(const char* name) {
  const std::string_view text = name ? name : "";
  const size_t extension = FindExtension(text);
  // A string literal is never null, so the comparison alone decides; the literal only adds its
  // words to the asserted expression.
  G_ASSERT(extension != std::string_view::npos && "ext!=NULL", kSource);
  const size_t slash = text.find('/');
  NodeName parts;
  // For "/m/list.zul/a/b" the slash is at 0 and the extension at 7, so 7 + 5 - 1 - 0 = 11
  // characters give "/m/list.zul"; the label starts at 7 + 5 = 12 and is "a/b". Anything before
  // the first '/' is left out.
  parts.module_path = GStr(text.substr(slash, extension + kExtension.size() - 1 - slash));
  parts.module_path.Replace('\\', '/');
  parts.label = GStr(text.substr(extension + kExtension.size()));
  return parts;
}

// Makes the same cut as SplitName, but answers a name without the extension with an empty text
// instead of an assertion.
GStr ModuleFile(const char* name) {
  const std::string_view text = name ? name : "";
  const size_t extension = FindExtension(text);
  if (extension == std::string_view::npos) return GStr();
  const size_t slash = text.find('/');
  return SourceFileOf(GStr(text.substr(slash, extension + kExtension.size() - 1 - slash)).c_str());
}

[[noreturn]] void RaiseElementNotFound(const GStr& label, const GStr& module) {
  refptr<GErrMsg> error = new GErrMsg('H', 2);
  error->SetAttr("instance", label.c_str());
  error->SetAttr("module", module.c_str());
  // Thrown as a pointer, so it takes a pointer handler, such as the one in Flush, to catch it.
  throw new GHttpExc(error.get());
}

[[noreturn]] void RaiseMissingTemplate(const XMLTree& tree, const XMLNode& element) {
  refptr<GErrMsg> error = new GErrMsg('H', 3);
  error->SetAttr("file", tree.GetName().c_str());
  error->SetAttr("line", GStr::Format("%d", element.GetLine()).c_str());
  error->SetAttr("nodetype", element.GetTag().c_str());
  throw new GHttpExc(error.get());
}

}  // namespace

GCZulNode::GCZulNode(const char* name, const char* file) : CachedObject(name, file) {
  NodeName parts = SplitName(name);
  module_path_ = std::move(parts.module_path);
  label_ = std::move(parts.label);
  IdentityKey key = ParseIdentityKey(name ? name : "");
  identity_ = key.identity;
  language_ = key.language;
}

GCZulNode::~GCZulNode() = default;

GCacheObj* GCZulNode::Create(const char* name, const char* file) {
  // The cache must not supply a file, since the node's file is the module's and is worked out from
  // the name. A module that is not found gives a null file here, not an error.
  G_ASSERT(file == nullptr && "file==NULL", kSource);
  G_ASSERT(FindExtension(name ? name : "") != std::string_view::npos && "ext!=NULL", kSource);
  const GStr module_file = ModuleFile(name);
  return new GCZulNode(name, module_file.IsEmpty() ? nullptr : module_file.c_str());
}

refptr<GCZulNode> GCZulNode::Find(const GStr& path, IdentityNode* identity, const char* language) {
  const TraceScope trace("GCZulNode::Find", [&] { return GStr::Format("path='%s'", path.c_str()); });
  const int query = path.Find('?');
  // "/m/list.zul/a?x=1" is looked up as "/m/list.zul/a", so requests that differ only in their
  // query share one node.
  const GStr plain = query < 0 ? path : path.Left(query);
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, kSource);
  const GStr key = MakeIdentityKey(plain.c_str(), identity, language);
  refptr<GCacheObj> object = cache->GetObj(key.c_str(), &GCZulNode::Create);
  auto* node = dynamic_cast<GCZulNode*>(object.get());
  G_ASSERT(node != nullptr && "zulnode!=NULL", kSource);
  return refptr<GCZulNode>(node);
}

void GCZulNode::Flush() {
  const TraceScope trace("GCZulNode::Flush");
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (IsDirty()) {
    // Cleared before the attempt, so that a successful load does not leave an earlier failure
    // behind.
    SetException(nullptr);
    try {
      Load();
    } catch (GFatalExc* raised) {
      SetException(raised);
    }
  }
  CachedObject::Flush();
}

void GCZulNode::Load() {
  const TraceScope trace("GCZulNode::Load");
  // The old results go first: if anything below raises, the node shows no element or template from
  // an earlier load.
  instance_ = nullptr;
  template_.Empty();
  label_text_.Empty();
  line_ = -1;

  const refptr<XMLModel> model = XMLUserModel::Find(module_path_.c_str(), identity_.get(), language_.c_str());
  G_ASSERT(model != nullptr && "tree!=NULL", kSource);
  // A change of the file or of its translations rebuilds the node.
  model->AddUser(this);
  // The node became a user of the model before these calls, which can raise; a node that fails
  // here is therefore still tied to the module and its later changes.
  model->Validate();
  model->RethrowException();
  const refptr<XMLTree> tree = model->GetTree();
  if (tree && tree->GetRoot()) tree->GetRoot()->CheckSanityRecursive();
  // A missing tree and a label that matches nothing end in the same error.
  XMLNode* element = tree ? tree->FindNode(label_.c_str()) : nullptr;
  if (!element) RaiseElementNotFound(label_, module_path_);

  line_ = element->GetLine();
  GStr page;
  element->GetAttributeText("template", page);
  // The element's own attribute wins; the registry is asked, and the node made its user, only when
  // that attribute is absent or empty.
  if (page.IsEmpty()) page = TemplateFromRegistry(*element);
  if (page.IsEmpty()) RaiseMissingTemplate(*tree, *element);
  // The empty case has raised above, so front() has a character to read. In module "/m/list.zul" a
  // template "row" becomes "/m/row", while one starting with '/' stays as it is.
  if (page.view().front() != '/') page = MakeFullPath(page.c_str(), module_path_.c_str()).url;

  GStr label_text;
  if (element->GetAttributeText("label", label_text)) label_text_ = label_text;
  ZenItem holder;
  holder.SetList();
  element->ToHash(holder);
  // The list was made only to receive the element's hash, which is its first item. If ToHash added
  // nothing, an empty item is used below, so a successful load never leaves the instance null.
  const refptr<ZenItem> instance = holder.GetListCount() > 0 ? holder.GetListItem(0) : nullptr;
  // A copy of its own: the hash shares its values with the model's nodes,
  // which pages must not reach (expanding a value marks it).
  instance_ = instance ? IndependentCopy(*instance) : refptr<ZenItem>(new ZenItem());
  // Set last, after the copy was made, so instance and template are present together or not at
  // all.
  template_ = page;
}

GStr GCZulNode::TemplateFromRegistry(const XMLNode& element) {
  GGlobal* application = GGlobal::Current();
  refptr<GCComponents> registry = application ? application->GetComponents() : nullptr;
  G_ASSERT(registry != nullptr && "reg!=NULL", kSource);
  auto* registry_object = dynamic_cast<CachedObject*>(registry.get());
  // Editing the registry rebuilds the node, also one built while the
  // registry could not be loaded or had no template for it.
  if (registry_object) registry_object->AddUser(this);
  // A registry with a stored failure gets another chance to load; a failure that remains is raised
  // by the next call and ends up as this node's own.
  if (registry_object && registry_object->HasException()) registry->Validate();
  registry->RethrowLoadError();
  ComponentDefinition component;
  const char* language = language_.IsEmpty() ? nullptr : language_.c_str();
  if (!registry->FindComponent(element.GetTag().c_str(), language, component)) return GStr();
  // A component of another kind counts as not found; the empty result makes Load raise the
  // missing-template error.
  if (component.kind != ComponentDefinition::kTemplate || !component.object) return GStr();
  return component.object->GetName();
}

GStr GCZulNode::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCZulNode data:\n";
  if (!instance_) {
    page += "  Not found!\n";
  } else {
    page += GStr::Format("  Label   : %s\n", label_text_.c_str());
    page += GStr::Format("  Template: %s\n", template_.c_str());
    page += GStr("  Instance : ") + instance_->GetString() + "\n";
  }
  page += "--END--\n";
  return page;
}

// Callers get a counted reference. Load replaces the instance with a new item instead of changing
// the old one, so a page can finish with the one it holds while the node is rebuilt.
refptr<ZenItem> GCZulNode::GetComponent() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return instance_;
}

GStr GCZulNode::GetTemplate() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return template_;
}
