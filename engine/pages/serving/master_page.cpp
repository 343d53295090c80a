// A page served as the request's own: the client's cache, the scope chain,
// the input, the headers, then the page.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request_scopes/gglobal_scope.h"
#include "engine/core/request_scopes/gparam_scope.h"
#include "engine/core/request_scopes/greq_scope.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/serving/client_cache.h"
#include "engine/pages/serving/generator_guard.h"
#include "engine/pages/serving/post_form_input.h"
#include "engine/pages/serving/url_resource.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// The thread's profile of ztags is summarised into the page's details.
constexpr int32_t kZtagProfilingOption = 0x400;

struct ScopeFlags {
  bool strict = false;
  bool strict_input = false;
  bool read_only_input = false;
};

bool IsOn(PageOption option) { return option == PageOption::kOn; }

// Later sources override earlier ones: the parameter, then the master's setting when it has one.
// The input scope starts from the final strict value, so strict_varscopes=1 with
// strict_inputscope=0 gives strict scopes and a lax input, unless the master sets strict_input
// itself.
ScopeFlags ReadScopeFlags(GHttpRequest& request, const GPageTree* master) {
  ScopeFlags flags;
  flags.strict = request.GetParamInt("strict_varscopes") != 0;
  if (master && master->strict_scopes != PageOption::kUnset) flags.strict = IsOn(master->strict_scopes);
  flags.strict_input = flags.strict;
  const refptr<ZenItem> strict_input = request.GetParam(GStr("strict_inputscope"));
  int value = 0;
  // Text that does not start with a number leaves the inherited value; zero and negative numbers
  // turn it off.
  if (strict_input && std::sscanf(strict_input->GetString(), "%d", &value) == 1) flags.strict_input = value > 0;
  if (master && master->strict_input != PageOption::kUnset) flags.strict_input = IsOn(master->strict_input);
  flags.read_only_input = request.GetParamInt("readonly_inputscope") != 0;
  return flags;
}

void ExpireWhenAsked(GHttpRequest& request, CachedObject& generator) {
  const refptr<ZenItem> expire = request.GetParam(GStr("expire_parsed_files"));
  TraceLine("param::EXPIRE_PARSED_FILES = %.128s", expire ? expire->GetString() : "(undef)");
  if (!expire || std::atoi(expire->GetString()) == 0) return;
  TraceLine("Marking the generator as expired");
  generator.SetExpired(false);
}

// The page does not run for this answer, so the hit is counted here, both globally and on the
// generator.
void AnswerNotModified(GHttpRequest& request, CachedObject& generator) {
  request.HttpOK("304 Not Modified");
  GGlobal::Current()->GetProfile().AddCacheHit();
  generator.AddCacheHit();
}

// HTTP/1.1 clients revalidate; older ones are told not to cache, except
// over HTTPS, where they do not keep pages anyway.
void SetCachingHeaders(GHttpRequest& request) {
  if (request.GetHttpVersion() >= 1001) {
    request.SetHeader(GStr("Cache-Control"), GStr("private, must-revalidate, max-age=0"));
    return;
  }
  GStr https;
  if (request.GetServerVariable("HTTPS", https) && strcasecmp(https.c_str(), "on") == 0) return;
  request.SetHeader(GStr("Pragma"), GStr("no-cache"));
}

// Query arguments and POST fields go into the same scope, the query first. The location text is
// set before each step, so it names the one under way.
void ParseInput(GHttpRequest& request, GThread& thread, const GStr& page, const GPageTree* master, GScope& input) {
  thread.SetLocationText(GStr::Format("Parsing queryargs for %s", page.c_str()));
  request.ParseQuery(&input, request.GetQuery().c_str());
  // Taken whatever the method is; ParsePostInput is then skipped.
  if (master && master->async_post_data) {
    request.HandleAsyncPostData();
    return;
  }
  if (request.GetMethod() != "POST") return;
  thread.SetLocationText(GStr::Format("Parsing POST data for %s", page.c_str()));
  ParsePostInput(request, input);
}

}  // namespace

// The order matters: settle the client's copy first, then build the scope stack, parse the input,
// set the headers and run the page. Guards and timers are locals, so an exception on the way
// unwinds them in reverse order.
void UrlResource::ServeMasterZml() {
  const TraceScope trace("GUrlResource::ServeMasterZml");
  refptr<GPageModel> model = LoadModel();
  if (!model) return;
  // After ErrNotFound picked a directory handler this is the rest of the path: "/a/b.zml" served
  // by "/a/_dhandler.zml" gives "/b.zml".
  request_.SetPagePathInfo(path_info_);

  const refptr<CachedObject> page(dynamic_cast<CachedObject*>(request_.GetPage().get()));
  // A change of the module expires the page model.
  if (page) page->AddUser(model.get());
  // From here on the generator stands for the output: the page object when there is one, else the
  // model. Expiry, entity tags, cache hits and profile details all go through it.
  CachedObject& generator = page ? *page : *model;
  // Must precede the client cache check, which turns down expired objects.
  ExpireWhenAsked(request_, generator);

  // Checked before scopes and input exist, so a 304 costs no parsing. The client's tag and date
  // are compared only when the method and the objects' state allow a cached answer.
  if (MayAnswerFromClientCache(request_, *model, page.get()) && ClientCopyIsCurrent(request_, generator)) {
    AnswerNotModified(request_, generator);
    return;
  }

  GProfileTimer model_timer(model.get(), nullptr);
  GProfileTimer page_timer(page.get(), nullptr);
  GThread& thread = *request_.GetThread();
  const GeneratorGuard generating(thread, &generator);

  const std::shared_ptr<GPageTree> master = model->GetMaster();
  const ScopeFlags flags = ReadScopeFlags(request_, master.get());
  ScopeStack& stack = request_.GetScopeStack();
  GGlobal& global = *GGlobal::Current();
  const refptr<GScope> global_scope = new GGlobalScope();
  const refptr<GScope> application_scope = global.GetApplicationScope().get();
  GSession* session = request_.GetSession();
  const refptr<GScope> session_scope = session ? session->GetScope(flags.strict, false) : nullptr;
  const refptr<GScope> request_scope = new GReqScope(&request_, flags.strict, false);
  const refptr<GScope> input = new GScope("input", nullptr, flags.strict_input, flags.read_only_input);
  // Each scope reference is declared before its guard, so the scope is still alive when the guard
  // ends. Without a session the session guard gets a null scope.
  const GScopeGuard global_guard(stack, global_scope.get());
  const GScopeGuard application_guard(stack, application_scope.get());
  const GScopeGuard session_guard(stack, session_scope.get());
  const GScopeGuard request_guard(stack, request_scope.get());
  // IncludeArguments looks this scope up by its name "input", so an included page adds its
  // arguments here.
  const GScopeGuard input_guard(stack, input.get());

  ParseInput(request_, thread, model->GetName(), master.get(), *input);

  const refptr<GScope> param_scope = new GParamScope("param", flags.strict, true);
  const refptr<GScope> handler_scope = new GScope("handler", nullptr, flags.strict, false);
  const refptr<GScope> var_scope = new GScope("var", nullptr, flags.strict, false);
  const GScopeGuard param_guard(stack, param_scope.get());
  const GScopeGuard handler_guard(stack, handler_scope.get());
  const GScopeGuard var_guard(stack, var_scope.get());

  request_.SetHeader(GStr("Content-Type"), GStr(type_->content_type));
  SetCachingHeaders(request_);

  thread.SetLocationText(GStr());
  TraceLine("Running PageModel");
  model->Run(request_, false);
  // Closed only without errors; with a nonzero level the request is left open here.
  if (request_.GetErrorLevel() == 0) request_.Close(false, false);

  // Comes after the run, so that the profile text can cover the page just produced.
  if (thread.GetTracer() && (thread.GetTracer()->GetOptions() & kZtagProfilingOption) != 0) {
    TraceLine("Summarizing ztag-level profiling");
    generator.SetDetails(thread.GetProfileText());
  }
}
