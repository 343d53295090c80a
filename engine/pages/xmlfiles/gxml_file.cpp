// GXMLFile in the cache: finding, flushing, reloading, dirtying, display.
#include "engine/pages/xmlfiles/gxml_file.h"

#include <cstring>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/full_path.h"
#include "engine/objects/cache/identity_key.h"
#include "engine/objects/cache/source_file_path.h"
#include "engine/objects/catalogues/current_request.h"
#include "engine/core/request/ghttp_request.h"

namespace {

constexpr char kSource[] = "xmlfile";
constexpr int kSetDirtyLine = 147;

// The plain name of a per-language name: the text after its '@'.
const char* PlainName(const GStr& name) {
  const char* at = std::strchr(name.c_str(), '@');
  return at ? at + 1 : nullptr;
}

// Passed to SetDirty's helper to pick out the users that are rebuilt instead of merely expired.
bool IsXmlFile(const CachedObject& user) { return dynamic_cast<const GXMLFile*>(&user) != nullptr; }

}  // namespace

// The language comes from the name alone. A file made without a name has none, and Flush then
// treats it as a plain file.
GXMLFile::GXMLFile(const char* name, const char* file)
    : GRawFile(name, file), language_(name ? ParseIdentityKey(name).language : GStr()) {}

GXMLFile::~GXMLFile() {
  // The COM pointers are reset by hand because members are destroyed only after this body ends,
  // when the guard would already have let go of the section.
  std::lock_guard inside(ComCriticalSection());
  template_.Reset();
  master_.Reset();
}

GCacheObj* GXMLFile::Create(const char* name, const char* file) {
  if (file) return new GXMLFile(name, file);
  const char* plain = name ? PlainName(GStr(name)) : nullptr;
  const GStr found = SourceFileOf(plain ? plain : name);
  // When no source is found the object is still made, with a null file. Reload later records the
  // error for a file time of 0.
  return new GXMLFile(name, found.IsEmpty() ? nullptr : found.c_str());
}

refptr<GXMLFile> GXMLFile::ReadNew(std::istream& in) {
  refptr<GXMLFile> file = new GXMLFile(nullptr, nullptr);
  file->Read(in);
  return file;
}

// Returns null when the cache has no object to give, and throws when the object under the key is
// of another type.
refptr<GXMLFile> GXMLFile::Find(const GStr& name, const char* physical_file, const char* language) {
  const TraceScope trace("GXMLFile::Find", [&] {
    return GStr::Format("name='%s', language='%s'", name.c_str(), language ? language : "(null)");
  });
  GStr url = name;
  GStr physical = physical_file ? GStr(physical_file) : GStr();
  // A caller that gives the physical file vouches for the name as the full URL; otherwise both are
  // worked out from the name.
  if (!physical_file) {
    const FullPath full = MakeFullPath(name.c_str(), nullptr);
    url = full.url;
    physical = full.physical;
  }
  // Null and an empty language both mean the plain file, whose key is the bare URL.
  const bool per_language = language && *language;
  const GStr key = per_language ? MakeIdentityKey(url.c_str(), nullptr, language) : url;
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, kSource);
  refptr<GCacheObj> object = cache->GetObj(key.c_str(), &GXMLFile::Create, physical.IsEmpty() ? nullptr : physical.c_str());
  if (!object) return nullptr;
  auto* file = dynamic_cast<GXMLFile*>(object.get());
  // The cache holds objects of several classes under one set of keys, so the type has to be tested
  // before the object is used as an XML file.
  if (!file) {
    refptr<GErrMsg> error = new GErrMsg('Z', 4);
    error->SetAttr("file", name.c_str());
    error->SetAttr("type", "XML");
    throw new GFatalExc(error.get());
  }
  return refptr<GXMLFile>(file);
}

void GXMLFile::Flush() {
  const TraceScope trace("GXMLFile::Flush", [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (language_.IsEmpty()) {
    GRawFile::Flush();
    return;
  }
  // The base is looked up once and kept. The lookup passes no language, so it yields a plain file
  // and the chain ends there. Registering as its user lets a change of the base reach this object.
  if (!base_) {
    const char* plain = PlainName(GetName());
    if (!plain) ThrowAssertion("mname!=NULL", kSource, __LINE__);
    base_ = Find(GStr(plain), nullptr, nullptr);
    base_->AddUser(this);
    // An identity this file already has is kept; only an empty one is filled from the base.
    if (GetGuid().IsEmpty()) SetGuid(base_->GetGuid().c_str());
  }
  ReleaseDocuments();
  // This bypasses GRawFile's Flush, which is used above for plain files only.
  CachedObject::Flush();
}

void GXMLFile::Reload() {
  const TraceScope trace("GXMLFile::Reload", [this] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  // Has to come first, since the tests below read the file time and path it brings up to date.
  GRawFile::Reload();
  GHttpRequest* request = CurrentHttpRequest();
  // A missing file is not recorded as an error when the current request asks for this very path.
  // The exception is stored on the object, not thrown here.
  if (GetFileTime() == 0 && !(request && request->GetUrlPath() == GetName())) {
    refptr<GErrMsg> error = new GErrMsg('S', 39);
    error->SetAttr("path", GetName().c_str());
    SetException(new GHttpExc(error.get()));
  }
  if (!GetFilePath().IsEmpty()) ReleaseDocuments();
}

void GXMLFile::SetDirty(bool propagate, bool) {
  const TraceScope trace("GXMLFile::SetDirty", [this] {
    return GStr::Format("name='%s'", GetName().IsEmpty() ? "(null)" : GetName().c_str());
  });
  // Per-language files rebuild with their base; other users only expire.
  // The shared directory is never touched.
  SetDirtyRebuildingUsers(propagate, false, kSource, kSetDirtyLine, &IsXmlFile);
}

void GXMLFile::ReleaseDocuments() {
  // Flush and Reload call this with the lock already held, so it must be one its owner can take
  // again. The order is the object's lock first, then the COM section; keep it to avoid deadlock.
  std::lock_guard<GCriticalSection> guard(GetLock());
  std::lock_guard inside(ComCriticalSection());
  master_.Reset();
  template_.Reset();
}

int GXMLFile::GetCloneCount() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return clone_count_;
}

GStr GXMLFile::Display(GHttpRequest& request) {
  GStr page = GRawFile::Display(request);
  // Taken after the base class has written its part, and held while the fields are read, so the
  // lines below describe one moment.
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGXMLFile data:\n";
  if (translatable_nodes_ > 0) page += GStr::Format("\tThere are %ld translatable nodes\n", static_cast<long>(translatable_nodes_));
  if (master_) page += "\tIXMLDOMDocument2 instance present\n";
  if (template_) page += "\tIXSLTemplate instance present\n";
  if (clone_count_ > 0) page += GStr::Format("\tClone count: %d\n", clone_count_);
  page += "--END--\n";
  return page;
}
