/*
 * Builds the per-user views of XML models by copying the plain model's tree and then translating
 * and expanding the copy. Find packs name, identity and language into one cache key, and the
 * constructor unpacks them again because the cache's factory receives just a name and a file. The
 * first flush looks up the plain model and keeps it in base_. Each later flush validates that
 * model before reading its exception and tree, and installs the finished copy last.
 */
#include "engine/objects/xmlmodels/xml_user_model.h"

#include <cstring>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/identity_key.h"
#include "engine/objects/xml/xml_environment.h"

namespace {

constexpr int kDirtyWaitLine = 604;

// A per-user view rebuilds only the modules built from it: another view
// (of another file that uses it) is only expired.
bool RebuildsModules(const CachedObject& user) {
  // Views report BuiltFromRights as true themselves, so that test alone would let them through;
  // the cast excludes them.
  return user.BuiltFromRights() && dynamic_cast<const XMLUserModel*>(&user) == nullptr;
}

}  // namespace

XMLUserModel::XMLUserModel(const char* name, const char* file) : XMLModel(name, file) {
  IdentityKey key = ParseIdentityKey(name ? name : "");
  identity_ = key.identity;
  language_ = key.language;
}

XMLUserModel::~XMLUserModel() = default;

GCacheObj* XMLUserModel::Create(const char* name, const char* file) {
  if (file) return new XMLUserModel(name, file);
  const GStr found = FileOfName(name);
  return new XMLUserModel(name, found.IsEmpty() ? nullptr : found.c_str());
}

refptr<XMLModel> XMLUserModel::Find(const char* name, IdentityNode* identity, const char* language) {
  TraceScope trace("XMLUserModel::Find", [&] {
    return GStr::Format("name='%s', ident=%s, language='%s'", name ? name : "(null)",
                        identity ? identity->login.c_str() : "-", language ? language : "(null)");
  });
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, "xmlmodel");
  const GStr key = MakeIdentityKey(name, identity, language);
  refptr<GCacheObj> object = cache->GetObj(key.c_str(), &XMLUserModel::Create);
  // The cast asks for XMLModel and not XMLUserModel, so a plain model the cache already holds
  // under this key is accepted too.
  auto* model = dynamic_cast<XMLModel*>(object.get());
  if (!model) RaiseNotAnXmlModel(name);
  return refptr<XMLModel>(model);
}

void XMLUserModel::FindBase(const char* plain_name) {
  base_ = XMLModel::Find(plain_name, this);
  XmlEnvironment& environment = XmlEnv();
  if (environment.HasRightsTable()) Uses("rights", nullptr, &CachedObject::Create);
  if (environment.HasGroupMembersTable()) Uses("group_members", nullptr, &CachedObject::Create);
  const refptr<XMLTree> tree = base_->GetTree();
  if (environment.HasTranslationTable() && tree && tree->GetTranslatableNodes() > 0) {
    Uses("translation", nullptr, &CachedObject::Create);
  }
}

void XMLUserModel::Flush() {
  TraceScope trace("XMLUserModel::Flush", [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  const GStr name = GetName();
  // For "B.de@/menu.xml" the plain name starts after the '@', giving "/menu.xml".
  const char* at = std::strchr(name.c_str(), '@');
  if (!at) {
    XMLModel::Flush();
    // After a failed load there is no tree to expand; the stored exception tells the users.
    if (refptr<XMLTree> tree = GetTree()) tree->ExpandInstances(0);
    return;
  }
  if (!base_) FindBase(at + 1);
  // Brings the plain model up to date first, so that the exception and the tree taken from it
  // below are current.
  base_->Validate();
  try {
    // Raising the stored failure is how it is fetched: the handler copies it to this view. When
    // nothing is raised, the view's own old failure is cleared.
    base_->RethrowException();
    SetException(nullptr);
  } catch (GFatalExc* raised) {
    SetException(raised);
  }
  refptr<XMLTree> tree = base_->CloneTree();
  if (tree) {
    const refptr<XMLTree> base_tree = base_->GetTree();
    if (!language_.IsEmpty() && base_tree && base_tree->GetTranslatableNodes() > 0) tree->Translate(language_.c_str());
    // Identity 0 stands for a view without an identity.
    tree->ExpandInstances(identity_ ? identity_->id : 0);
  }
  // An error from Translate or ExpandInstances leaves before this point, so the base flush does
  // not run and the former tree stays in place. Moving this call up would mark an unfinished view
  // as done.
  CachedObject::Flush();
  SetTree(tree);
}

void XMLUserModel::SetDirty(bool propagate, bool) {
  TraceScope trace("XMLUserModel::SetDirty", [this] {
    const GStr name = GetName();
    return GStr::Format("name='%s'", name.IsEmpty() ? "(null)" : name.c_str());
  });
  SetDirtyRebuildingUsers(propagate, false, "xmlmodel", kDirtyWaitLine, &RebuildsModules);
}

refptr<XMLModel> XMLUserModel::GetBase() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return base_;
}
