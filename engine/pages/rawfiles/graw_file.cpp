// The static file's life in the cache: found or made, loaded, sent.
#include "engine/pages/rawfiles/graw_file.h"

#include <cerrno>
#include <cstdio>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/open_shared_file.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/source_file_path.h"
#include "engine/pages/rawfiles/content_type.h"
#include "platform/base/last_error.h"

GRawFile::GRawFile(const char* name, const char* file)
    : CachedObject(name, file), content_type_(name ? ContentTypeOfName(GStr(name)) : GStr(kOctetStream)) {}

GRawFile::~GRawFile() = default;

// A given physical file wins; only without one is the name looked up. When that finds nothing the
// object is still made, with a null file.
GCacheObj* GRawFile::Create(const char* name, const char* file) {
  if (file) return new GRawFile(name, file);
  const GStr found = SourceFileOf(name);
  return new GRawFile(name, found.IsEmpty() ? nullptr : found.c_str());
}

refptr<GRawFile> GRawFile::Find(const GStr& name, const char* physical_file) {
  const TraceScope trace("GRawFile::Find", [&] { return GStr::Format("name='%s'", name.c_str()); });
  if (name.IsEmpty()) return nullptr;
  // A cache name ends at a NUL: such a name would stand for another file.
  if (name.view().find('\0') != std::string_view::npos) throw FileNotFound(name, GStr("the name holds a NUL"));
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, "rawfile");
  refptr<GCacheObj> object = cache->GetObj(name.c_str(), &GRawFile::Create, physical_file);
  auto* raw = dynamic_cast<GRawFile*>(object.get());
  if (!raw) ThrowAssertion("raw!=NULL", "rawfile", __LINE__);
  return refptr<GRawFile>(raw);
}

// Returns a counted reference taken under the lock, so the bytes stay alive for the caller even if
// Install replaces them a moment later.
refptr<GRawData> GRawFile::GetRawData() {
  std::lock_guard<std::mutex> guard(data_lock_);
  return data_;
}

void GRawFile::Install(refptr<GRawData> data) {
  // The tag is read from data before the move below empties it.
  SetETags(data->QuotedMD5());
  std::lock_guard<std::mutex> guard(data_lock_);
  data_ = std::move(data);
}

// The same test as the sender's, so a gzip copy is asked for only where ChooseCompressed could
// choose it.
bool GRawFile::WantsGzip() const { return content_type_.view().substr(0, 5) == "text/"; }

void GRawFile::Run(GHttpRequest& request, bool included) {
  const TraceScope trace("GRawFile::Run", [&] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  const refptr<GRawData> data = GetRawData();
  if (!data) ThrowAssertion("data != NULL", "rawfile", __LINE__);
  const GRawData::Sent sent = data->Run(request, {content_type_, GetFileTime(), included});
  // Counts the full size beside the size of the variant chosen: 1000 and 300 for a 1000-byte style
  // sheet with a gzip copy of 300 bytes.
  AddBytes(static_cast<uint64_t>(data->GetLength()), static_cast<uint64_t>(sent.length));
}

void GRawFile::Flush() {
  const TraceScope trace("GRawFile::Flush", [&] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  // Reload takes this lock again on the same thread, so the lock has to be re-enterable. Holding
  // it here keeps the dirty test and the reload one step.
  std::lock_guard<GCriticalSection> guard(GetLock());
  if (IsDirty()) {
    Reload();
  } else {
    CachedObject::Flush();
  }
}

void GRawFile::Reload() {
  const TraceScope trace("GRawFile::Reload", [&] { return GStr::Format("this.name='%s'", GetName().c_str()); });
  std::lock_guard<GCriticalSection> guard(GetLock());
  // No path but a file time: there is nothing on disk to read again, so the current bytes and any
  // stored error stay and only the base flush runs.
  if (GetFilePath().IsEmpty() && GetFileTime() != 0) {
    CachedObject::Flush();
    return;
  }
  SetException(nullptr);
  FILE* file = GetFilePath().IsEmpty() ? nullptr : OpenSharedFile(GetFilePath(), "rb");
  if (file) {
    // Loaded into a fresh object, so a load that fails or raises leaves data_ and the entity tag
    // as they were.
    refptr<GRawData> data = new GRawData();
    try {
      if (data->Load(file, WantsGzip())) {
        Install(std::move(data));
      } else {
        SetException(FileNotFound(GetName(), GetErrorText(platform::Win32ErrorFromErrno(errno))));
      }
    } catch (GFatalExc* raised) {
      SetException(raised);
    }
    std::fclose(file);
  } else if (GetFilePath().IsEmpty()) {
    SetException(FileNotFound(GetName(), GStr("the name does not lead to a file")));
  } else {
    SetException(FileNotFound(GetName(), GetErrorText(platform::GetLastError())));
  }
  CachedObject::Flush();
}
