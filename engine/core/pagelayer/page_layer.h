// The pages seam: what the engine core asks of pages, tags and procedures,
// which are built above it.
//
// The pages subsystem implements PageLayer and installs it with InstallPages
// at start-up. Until then the layer is absent: no path names a resource (a
// request for a page is answered 404 by its caller), no autoimage is drawn
// (also 404), texts are not expanded (they stay as written), and no page
// takes an error in a handler of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/cache/gcache_obj.h"
#include "engine/core/thread/thread_request.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/host/page_part_view.h"

// A request path resolved to a resource of the application's source
// directory: a page, an included page, an XML file, a ".zul" module, a
// static file, an autoimage, or none.
class GUrlResource {
 public:
  virtual ~GUrlResource() = default;
  // The resource's file exists, or an object for its path is in the object
  // cache; a failure counts as false.
  virtual bool Exists() = 0;
  // Answers the request with the resource by its type (serving a page, a
  // module, a file, an autoimage; not found; forbidden; a directory
  // redirect). Raises (GFatalExc*) on failure.
  virtual bool Run() = 0;
};

// The autoimage generator's fields, with the defaults a new one has.
struct AutoImageFields {
  GStr text;
  GStr text_color;
  GStr state = GStr("normal");
  GStr type;
  GStr template_path = GStr("/webapp-3/_autoimages/default");
  GStr align = GStr("center");
  GStr align_within_middle = GStr("true");
  GStr valign = GStr("middle");
  GStr font = GStr("Tahoma");
  GStr font_style;
  GStr fg_color;
  GStr bg_color;
  int32_t width = 0;
  int32_t height = 0;
  int32_t xpad = 10;
  int32_t ypad = 3;
  int32_t xoffset = 0;
  int32_t yoffset = 0;
  double font_size = 12.0;
  double angle = 0;
  GStr antialias = GStr("true");
  GStr underline;
  int32_t bgfill = 12;
};

// The autoimage generator: the built-in actions fill its fields, Create
// draws, and the results are read.
class GBitMap {
 public:
  virtual ~GBitMap() = default;
  // Draws the image from the fields and fills the results; raises
  // (GFatalExc*) on failure.
  virtual void Create() = 0;
  // The engine module's modification time as an HTTP date, computed once;
  // the engine's start time when the module cannot be examined.
  virtual GStr GetLastModified() = 0;

  AutoImageFields fields;
  // Results of Create.
  bool cacheable = true;
  std::string image;
  GStr content_type;
};

class PageLayer {
 public:
  virtual ~PageLayer() = default;

  // `text` with every «$name», «${expression}» and «$[expression]» replaced
  // by its value's text in the request's current scopes ("\$" keeps a '$').
  // A variable not found or a failing expression raises (GFatalExc*).
  virtual GStr ExpandVariables(ThreadRequest& request, const GStr& text) = 0;
  // The resource of a request path; null when there is none.
  virtual std::unique_ptr<GUrlResource> OpenResource(ThreadRequest& request, const GStr& path, bool included) = 0;
  // The resource served by a cached page object; its path information is
  // the part of `path` beyond the object's name. Null when there is none.
  virtual std::unique_ptr<GUrlResource> OpenModelResource(ThreadRequest& request, GCacheObj& model, bool included,
                                                          const GStr& path) = 0;
  // A new autoimage generator with its defaults; null when none can draw.
  virtual std::unique_ptr<GBitMap> MakeBitMap() = 0;
  // True when the handler procedure the page registered for the error's
  // code took the error; `part` is the page part that offers it (the one
  // running, as the thread keeps it).
  virtual bool CallErrorHandler(PagePartView& part, GErrMsg& error, ThreadRequest& request) = 0;
};

// The installed layer, or the absent one.
PageLayer& Pages();
// Installs the layer (null: absent again). It must outlive its use.
void InstallPages(PageLayer* layer);
