// zinclude: another resource of the application run in place of the tag.
#include <memory>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/full_path.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/serving/url_resource.h"
#include "engine/pages/tags/page/page_tags.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;

// The thread's location frame for the life of an include.
class IncludeFrame {
 public:
  explicit IncludeFrame(GThread* thread)
      : thread_(thread), pushed_(thread && thread->PushLocation("from zinclude call at ", nullptr, false)) {}
  ~IncludeFrame() {
    if (pushed_) thread_->PopLocation();
  }
  IncludeFrame(const IncludeFrame&) = delete;
  IncludeFrame& operator=(const IncludeFrame&) = delete;

 private:
  GThread* thread_;
  const bool pushed_;
};

}  // namespace

void ZInclude::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "file") || IsNamed(name, "src")) {
    SetField(kFile, value);
  } else {
    ZTag::SetAttribute(name, value);
  }
}

void ZInclude::Check() {
  if (Field(kFile).IsEmpty()) ThrowTagError("required attribute 'file' missing");
}

void ZInclude::GenerateOutput(GHttpRequest& request) {
  const TraceScope trace("ZInclude::GenerateOutput", [&] { return GStr::Format("file='%s'", Field(kFile).c_str()); });
  request.UpdateStats();
  if (!request.IsActive()) return;
  GStr path = ExpandText(request, Field(kFile), kNoQuoting, false);
  GStr query;
  const int mark = path.Find('?');
  const bool has_query = mark >= 0;
  if (has_query) {
    query = path.Mid(mark + 1);
    path = path.Left(mark);
  }
  const FullPath full = MakeFullPath(path.c_str(), GetTree().GetModelName().c_str());
  const IncludeFrame frame(request.GetThread());
  UrlResource resource(request, full.url, true, has_query ? query.c_str() : nullptr);
  try {
    resource.Run();
  } catch (GHttpExc* raised) {
    if (!resource.AnsweredNotFound()) throw;
    // The page that includes exists: a file it names that does not is the
    // page's fault, at this tag, not a 404 for the client's path.
    std::unique_ptr<GHttpExc> missing(raised);
    missing->Uncount();
    ThrowTagError(GStr::Format("the included file '%s' was not found", full.url.c_str()));
  }
}
