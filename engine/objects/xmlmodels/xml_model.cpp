/*
 * Keeps a parsed XML file as a cached object and puts a new tree in place when the object is
 * dirty. Find asks the application cache, which calls Create for an absent name; Flush then
 * reloads a dirty model and otherwise leaves the tree alone. Reload parses into a local tree and
 * turns a failure into the stored exception, so callers of GetTree and CloneTree must expect null.
 * The tree pointer is shared state, read and replaced under the object lock. Write and Read carry
 * the same model through a serial record, base part first.
 */
#include "engine/objects/xmlmodels/xml_model.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/open_shared_file.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/source_file_path.h"
#include "platform/base/last_error.h"

namespace {

constexpr char kSource[] = "xmlmodel";
constexpr int kDirtyWaitLine = 438;

// The name from its first '/' on: a per-user prefix ("B.de@") is dropped.
const char* PathOfName(const char* name) {
  // "B.de@/menu.xml" gives "/menu.xml"; a name without a slash comes back whole, and null gives
  // "".
  const char* slash = name ? std::strchr(name, '/') : nullptr;
  return slash ? slash : (name ? name : "");
}

GHttpExc* NotFound(const char* name, const GStr& description) {
  refptr<GErrMsg> error = new GErrMsg('H', 15);
  error->SetAttr("url", PathOfName(name));
  error->SetAttr("description", description.c_str());
  return new GHttpExc(error.get());
}

}  // namespace

void RaiseNotAnXmlModel(const char* name) {
  refptr<GErrMsg> error = new GErrMsg('Z', 4);
  error->SetAttr("file", name);
  error->SetAttr("type", "ZUL");
  throw new GFatalExc(error.get());
}

XMLModel::XMLModel(const char* name, const char* file) : CachedObject(name, file) {}

XMLModel::~XMLModel() = default;

GStr XMLModel::FileOfName(const char* name) {
  const GStr directory = CacheEnv().SourceDirectory();
  const GStr path(PathOfName(name));
  // The name is checked before it is joined with the directory, so one that fails never reaches
  // the file lookup.
  if (directory.IsEmpty() || path.IsEmpty() || !IsSafeSourceName(path)) return GStr();
  return ResolveSourceFile(directory, path);
}

GCacheObj* XMLModel::Create(const char* name, const char* file) {
  if (file) return new XMLModel(name, file);
  const GStr found = FileOfName(name);
  // A name that leads to no file still gets a model. Its Reload then stores H015, so the failure
  // reaches users through the model and not through the factory.
  return new XMLModel(name, found.IsEmpty() ? nullptr : found.c_str());
}

refptr<XMLModel> XMLModel::Find(const char* name, CachedObject* user) {
  TraceScope trace("XMLModel::Find", [name] { return GStr::Format("name='%s'", name ? name : "(null)"); });
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, kSource);
  refptr<GCacheObj> object = cache->GetObj(name, &XMLModel::Create);
  // The cache holds several kinds of object under plain names, so the kind has to be tested.
  // Per-user views derive from XMLModel and pass as well.
  auto* model = dynamic_cast<XMLModel*>(object.get());
  if (!model) RaiseNotAnXmlModel(name);
  if (user) model->AddUser(user);
  return refptr<XMLModel>(model);
}

void XMLModel::Flush() {
  TraceScope trace("XMLModel::Flush", [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  // Reload takes this lock again on the same thread, so the code relies on a lock its holder may
  // re-enter.
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (IsDirty()) {
    Reload();
  } else {
    CachedObject::Flush();
  }
}

void XMLModel::Reload() {
  TraceScope trace("XMLModel::Reload", [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (GetFilePath().IsEmpty() && GetFileTime() != 0) {
    CachedObject::Flush();  // read from a data file: the tree stays
    return;
  }
  // An earlier failure is cleared before the new attempt; otherwise a repaired file would still
  // raise the old error.
  SetException(nullptr);
  refptr<XMLTree> tree;
  FILE* file = GetFilePath().IsEmpty() ? nullptr : OpenSharedFile(GetFilePath(), "rb");
  if (file) {
    tree = new XMLTree(this);
    try {
      tree->Load(file);
    } catch (GFatalExc* raised) {
      SetException(raised);
      // Load can raise with a root already set, as it does for a second top-level element, so the
      // partly accepted tree is dropped here.
      tree = nullptr;
    }
    std::fclose(file);
  } else if (GetFilePath().IsEmpty()) {
    SetException(NotFound(GetName().c_str(), GStr("the name does not lead to a file of the source directory")));
  } else {
    SetException(NotFound(GetName().c_str(), GetErrorText(platform::GetLastError())));
  }
  CachedObject::Flush();
  // Assigned after a failure too: the null replaces the former tree, so nobody goes on using
  // content that no longer matches the file. Readers holding the old tree keep their own
  // reference.
  tree_ = tree;
}

void XMLModel::SetDirty(bool propagate, bool) {
  TraceScope trace("XMLModel::SetDirty", [this] {
    const GStr name = GetName();
    return GStr::Format("name='%s'", name.IsEmpty() ? "(null)" : name.c_str());
  });
  SetDirtyRebuildingUsers(propagate, false, kSource, kDirtyWaitLine);
}

GStr XMLModel::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nXMLModel data:\n";
  if (tree_) page += tree_->Display();
  page += "--END--\n";
  return page;
}

void XMLModel::Write(std::ostream& out) {
  CachedObject::Write(out);
  std::lock_guard<GCriticalSection> guard(GetLock());
  G_ASSERT(tree_ != nullptr, kSource);
  tree_->Write(out);
}

void XMLModel::Read(std::istream& in) {
  CachedObject::Read(in);
  // The record is read into a tree nobody else sees and installed only when complete. If reading
  // raises, the current tree stays.
  refptr<XMLTree> tree = new XMLTree(this);
  tree->Read(in);
  SetTree(tree);
}

refptr<XMLModel> XMLModel::ReadNew(std::istream& in) {
  refptr<XMLModel> model(new XMLModel(nullptr, nullptr));
  model->Read(in);
  return model;
}

refptr<XMLTree> XMLModel::GetTree() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return tree_;
}

refptr<XMLTree> XMLModel::CloneTree() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  // The copy is made with the lock held, so a reload cannot replace the tree halfway through.
  return tree_ ? tree_->Clone() : nullptr;
}

void XMLModel::SetTree(refptr<XMLTree> tree) {
  std::lock_guard<GCriticalSection> guard(GetLock());
  tree_ = std::move(tree);
}
