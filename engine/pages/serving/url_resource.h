// UrlResource: a request path turned into the resource that serves it, and
// run (the pages seam's GUrlResource).
//
// The type comes from the path alone (resource_type.h); the file is looked
// up below the application's source directory (an exact name first, else
// its components without case). Run answers by type: a page runs (as the
// request's own page, or inside another page when included), a directory is
// redirected to its path with "/", an autoimage is drawn, copies left beside
// a file (".bak", ".orig", ...) and, for clients, "_" segments are forbidden
// (H016). A missing page goes to
// the nearest "_dhandler.zml" up the path, else H015. A static file is
// served from the cache with its caching headers, or answered 304. An XML
// file is served as a static file once it parses; a module's element is
// served through its template page.
//
// Safety: a path holding a NUL or a ".." segment (with "\" read as "/") is
// forbidden before any file is looked at, whoever made it (a client, a
// parameter, a template). Every include counts towards the request's
// include depth: beyond kMaxIncludeDepth nested includes raise W013, so
// that a page including itself ends with an error instead of the stack.
//
// Lives on the stack of one request operation; holds one reference to the
// cached object that serves it.
#pragma once

#include "common/refptr.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/foundation/text/gstr.h"
#include "engine/pages/serving/resource_type.h"

class CachedObject;
class GHttpRequest;
class GPageModel;

class UrlResource final : public GUrlResource {
 public:
  static constexpr int32_t kMaxIncludeDepth = 64;

  // The resource of `path`; `query` (may be null) holds the arguments of an
  // include and must outlive the resource.
  UrlResource(GHttpRequest& request, const GStr& path, bool included, const char* query);
  // The resource a cached object serves (a page model the caller has). Its
  // path is the object's name; when `path` (may be null) starts with the
  // directory of that name, the rest of `path` is the path info.
  UrlResource(GHttpRequest& request, GCacheObj& model, bool included, const GStr* path);
  ~UrlResource() override;

  bool Exists() override;
  // True when a page ran (also a directory handler); false for a redirect
  // or an autoimage.
  bool Run() override;

  // The nearest directory handler up the path serves the request (included
  // when this resource is), its path info being the rest of the path from
  // its directory on; handlers that fail to load are skipped. Without one: `failed`'s stored exception (a
  // page that did not load), else H015. `failed` (may be null) leaves the
  // cache, so that the next request loads it again.
  void ErrNotFound(CachedObject* failed);
  // True once the resource answered that nothing serves its path (H015, or
  // the stored failure of a page that was not there): what an include of a
  // missing file tells apart from an error of what it ran.
  bool AnsweredNotFound() const { return answered_not_found_; }
  // Serves the page as the request's own: the client's cache (304), the
  // scopes, the input, the headers, then the page.
  void ServeMasterZml();
  // Serves the page inside the running one, with the include's query in
  // "input" while it runs.
  void ServeIncludedZml();
  // Serves a static file: unless included, the caching headers ("Expires",
  // "Cache-Control", "ETag") and a 304 for a client whose "If-None-Match"
  // names the file's tag, or (without one) whose "If-Modified-Since" is the
  // file's time; else the bytes.
  void ServeRaw();
  // An XML or XSL file: its cached object (404 when the file is missing, a
  // stored failure raised again), then served as a static file.
  void ServeXML();
  // A ".zul" module's element (GCZulNode): its template page runs as the
  // request's own, with the element as the request's module instance; a
  // template run that recorded errors expires the node.
  void ServeZul();

  const GStr& GetPath() const { return path_; }
  const GStr& GetPathInfo() const { return path_info_; }
  // "" when there is none.
  const GStr& GetPhysicalFile() const { return physical_file_; }
  const ResourceType& GetType() const { return *type_; }

 private:
  void LocateFile();
  [[noreturn]] void RaiseForbidden() const;
  [[noreturn]] void RaiseNotFound() const;
  // The page model to serve, loaded; null when ErrNotFound answered.
  refptr<GPageModel> LoadModel();

  GHttpRequest& request_;
  GStr path_;
  GStr path_info_;
  const char* query_;
  const bool included_;
  const bool from_model_;
  bool unsafe_path_ = false;
  bool is_directory_ = false;
  bool serving_handler_ = false;
  bool answered_not_found_ = false;
  GStr physical_file_;
  refptr<GCacheObj> object_;
  const ResourceType* type_;
};
