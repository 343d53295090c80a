// The resource's type, its file and the answer by type.
#include "engine/pages/serving/url_resource.h"

#include <sys/stat.h>

#include "engine/core/autoimage/auto_image.h"
#include "engine/core/cache/gcache.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/objects/cache/source_file_path.h"

namespace {

// Must stay equal to the prefix that ResolveResourceType tests, since Run cuts this many
// characters off a path typed there.
constexpr char kAutoImagePrefix[] = "/autoimage";

}  // namespace

UrlResource::UrlResource(GHttpRequest& request, const GStr& path, bool included, const char* query)
    : request_(request), query_(query), included_(included), from_model_(false) {
  const TraceScope trace("GUrlResource::GUrlResource", [&] { return GStr::Format("path='%s'", path.c_str()); });
  ResolvedPath resolved = ResolveResourceType(path);
  path_ = std::move(resolved.path);
  path_info_ = std::move(resolved.path_info);
  type_ = resolved.type;
  // An unsafe path does not throw here; the flag makes Run raise H016 and Exists answer false, and
  // the file lookup is skipped.
  unsafe_path_ = !IsSafeSourceName(path_);
  if (!unsafe_path_) LocateFile();
}

// Does not look for a file: the object is already loaded, so physical_file_ stays empty and
// is_directory_ false.
UrlResource::UrlResource(GHttpRequest& request, GCacheObj& model, bool included, const GStr* path)
    : request_(request), query_(nullptr), included_(included), from_model_(true), object_(&model) {
  const GStr name = model.GetName();
  const TraceScope trace("GUrlResource::GUrlResource", [&] { return GStr::Format("model='%s'", name.c_str()); });
  ResolvedPath resolved = ResolveResourceType(name);
  path_ = std::move(resolved.path);
  path_info_ = std::move(resolved.path_info);
  type_ = resolved.type;
  unsafe_path_ = !IsSafeSourceName(path_);
  if (path) {
    // For the model "/shop/list.zml" the directory is "/shop"; the path "/shop/a/b" then gives the
    // path info "/a/b". A path that does not start with the directory leaves the path info found
    // by the resolver.
    const int slash = name.ReverseFind('/');
    const GStr directory = slash < 0 ? GStr() : name.Left(slash);
    if (path->view().substr(0, directory.view().size()) == directory.view()) path_info_ = path->Mid(slash < 0 ? 0 : slash);
  }
}

UrlResource::~UrlResource() = default;

void UrlResource::LocateFile() {
  const GStr directory = CacheEnv().SourceDirectory();
  if (directory.IsEmpty()) return;
  // Zeroed because the test below relies on it: an existing file has type bits in st_mode, so 0
  // means that nothing was found.
  struct stat status {};
  const GStr file = ResolveSourceFile(directory, path_, &status);
  if (status.st_mode == 0) return;  // not there
  physical_file_ = file;
  is_directory_ = S_ISDIR(status.st_mode);
}

// The path as it is: the page escapes what it shows of an error's attributes.
void UrlResource::RaiseForbidden() const {
  refptr<GErrMsg> error = new GErrMsg('H', 16);
  error->SetAttr("url", path_.c_str());
  throw new GHttpExc(error.get());
}

void UrlResource::RaiseNotFound() const {
  refptr<GErrMsg> error = new GErrMsg('H', 15);
  error->SetAttr("url", path_.c_str());
  throw new GHttpExc(error.get());
}

// Asks the cheapest source first. A path without a physical file can still name an object that the
// application cache yields, and a load that fails with a GFatalExc counts as "no" instead of
// reaching the caller.
bool UrlResource::Exists() {
  if (!physical_file_.IsEmpty()) return true;
  if (unsafe_path_) return false;
  GCache* cache = CacheEnv().ApplicationCache();
  if (!cache) return false;
  try {
    return cache->GetObj(path_.c_str(), nullptr, nullptr, true) != nullptr;
  } catch (GFatalExc* raised) {
    // Exceptions are thrown as pointers, so the handler that ends one has to free it.
    std::unique_ptr<GFatalExc> failure(raised);
    failure->Uncount();
    return false;
  }
}

// Starts from the type found by path, then adjusts it by what the path alone can't tell: who
// asked, and what is on disk.
bool UrlResource::Run() {
  const TraceScope trace("GUrlResource::Run");
  if (unsafe_path_) RaiseForbidden();
  ResourceCode code = type_->code;
  // Templates and callers holding a model may use "/_" paths; a path asked for directly may not.
  if (!included_ && !from_model_ && path_.Find("/_") >= 0) code = ResourceCode::kForbidden;
  if (is_directory_) code = ResourceCode::kDirectory;
  // A caller that holds a model wants it run, whatever its name ends in: a model named "/mail.txt"
  // would otherwise be sent to ServeRaw.
  if (from_model_ && (code == ResourceCode::kStaticFile || code == ResourceCode::kXmlFile)) code = ResourceCode::kPage;
  switch (code) {
    case ResourceCode::kForbidden:
      // Needs no break, because the call is declared not to return.
      RaiseForbidden();
    case ResourceCode::kDirectory:
      request_.Redirect(request_.GetScriptName() + path_ + "/");
      return false;
    case ResourceCode::kPage:
      if (included_) {
        ServeIncludedZml();
      } else {
        ServeMasterZml();
      }
      return true;
    case ResourceCode::kAutoImage:
      // sizeof counts the closing NUL, hence the - 1: 10 characters go, and "/autoimage/x" passes
      // on "/x".
      ViewAutoImage(request_, path_.view().substr(sizeof kAutoImagePrefix - 1), included_);
      return false;
    case ResourceCode::kStaticFile:
      ServeRaw();
      return false;
    case ResourceCode::kXmlFile:
      ServeXML();
      return true;
    case ResourceCode::kModule:
      ServeZul();
      return true;
  }
  return false;
}

refptr<GPageModel> UrlResource::LoadModel() {
  // A model given to the constructor, or found by an earlier call, is used again without a new
  // search.
  if (!object_) {
    object_ = refptr<GCacheObj>(GPageModel::Find(path_, physical_file_.IsEmpty() ? nullptr : physical_file_.c_str()).get());
  }
  refptr<GPageModel> model(dynamic_cast<GPageModel*>(object_.get()));
  // The object may be of another class, as the model constructor takes any GCacheObj; that is
  // reported as Z004 with the object's name.
  if (!model) {
    refptr<GErrMsg> error = new GErrMsg('Z', 4);
    error->SetAttr("file", object_->GetName().c_str());
    error->SetAttr("type", "ZML");
    throw new GFatalExc(error.get());
  }
  // A handler found a moment ago and gone since is not searched for again.
  if (model->IsNotFound() && !serving_handler_) {
    ErrNotFound(model.get());
    return nullptr;
  }
  // Comes after the not-found test, so that a missing page gets its chance at a directory handler
  // before a stored failure is raised.
  model->RethrowException();
  return model;
}
