/*
 * Connects the engine core's PageLayer interface to the page classes: a single static object
 * passes each call on to the page-side function or class that does the work. Requests and parts
 * arrive as general types and are narrowed with dynamic_cast, so a request that is not a
 * GHttpRequest gets no resource and no error handler.
 */
#include "engine/pages/layer/pages_layer.h"

#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/pages/autoimage/auto_image_bitmap.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/serving/url_resource.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

class PagesLayer : public PageLayer {
 public:
  // The leading "::" picks the free function; without it the call would find this method again and
  // recurse without end.
  GStr ExpandVariables(ThreadRequest& request, const GStr& text) override { return ::ExpandVariables(request, text); }
  std::unique_ptr<GUrlResource> OpenResource(ThreadRequest& request, const GStr& path, bool included) override {
    auto* http_request = dynamic_cast<GHttpRequest*>(&request);
    if (!http_request) return nullptr;
    return std::make_unique<UrlResource>(*http_request, path, included, nullptr);
  }
  std::unique_ptr<GUrlResource> OpenModelResource(ThreadRequest& request, GCacheObj& model, bool included,
                                                  const GStr& path) override {
    auto* http_request = dynamic_cast<GHttpRequest*>(&request);
    if (!http_request) return nullptr;
    return std::make_unique<UrlResource>(*http_request, model, included, &path);
  }
  std::unique_ptr<GBitMap> MakeBitMap() override { return std::make_unique<AutoImageBitMap>(); }
  bool CallErrorHandler(PagePartView& part, GErrMsg& error, ThreadRequest& request) override {
    auto* page_part = dynamic_cast<GPagePart*>(&part);
    auto* http_request = dynamic_cast<GHttpRequest*>(&request);
    return page_part && http_request && page_part->CallErrorHandler(error, *http_request);
  }
};

// Static, because InstallPages is given its address rather than a copy.
PagesLayer layer;

}  // namespace

void InstallPagesLayer() { InstallPages(&layer); }
