// The request's timed expressions and the expression log the driver sees:
// timing is on for a thread that traces expressions (option 0x0200) while
// the application keeps the log; each timing goes to the thread's request.
#include <memory>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_expressions.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtracer.h"
#include "engine/values/expr/expression_log.h"
#include "engine/values/host/page_part_view.h"

namespace {

constexpr int32_t kTraceExpressionTimes = 0x0200;

GThread* CallingThread() {
  GGlobal* global = GGlobal::Current();
  return global ? global->GetThread(false) : nullptr;
}

class RequestExpressionLog : public ExpressionLog {
 public:
  bool IsTiming() override {
    GGlobal* global = GGlobal::Current();
    if (!global) return false;
    // The thread's option first: it is read without a lock, and every
    // reference asks, where the log's holder takes one.
    GThread* thread = global->GetThread(false);
    GTracer* tracer = thread ? thread->GetTracer() : nullptr;
    return tracer && (tracer->GetOptions() & kTraceExpressionTimes) != 0 && global->GetExprlog();
  }

  void LogExpression(const GStr& text, double milliseconds) override {
    GThread* thread = CallingThread();
    if (!thread) return;
    refptr<ThreadRequest> served = thread->GetServedRequest();
    if (auto* request = dynamic_cast<GHttpRequest*>(served.get())) request->LogExpression(text, milliseconds);
  }
};

}  // namespace

void GHttpRequest::LogExpression(const GStr& text, double milliseconds) {
  if (!exprlog_) {
    GGlobal* global = GGlobal::Current();
    exprlog_ = global ? global->GetExprlog() : nullptr;
    if (!exprlog_) return;
    exprlog_->Hold();
  }
  bool with_source = false;
  GStr source;
  int32_t line = 0;
  if (thread_) {
    if (PagePartView* part = thread_->GetPagePart()) {
      with_source = true;
      source = part->GetModelName();
    }
    line = thread_->GetLine();
  }
  auto entry = std::make_unique<ExprlogNode>(request_number_, with_source, source, line, text, milliseconds);
  ExprlogNode* added = entry.get();
  if (expressions_tail_) {
    expressions_tail_->next = std::move(entry);
  } else {
    expressions_ = std::move(entry);
  }
  expressions_tail_ = added;
}

void GHttpRequest::HandOverExpressions() {
  if (!exprlog_) return;
  exprlog_->Add(std::move(expressions_));
  expressions_tail_ = nullptr;
  std::shared_ptr<Exprlog> log = std::move(exprlog_);
  log->Release(thread_ ? thread_->GetTracer() : nullptr);
}

void InstallRequestExpressionLog() {
  static RequestExpressionLog log;
  InstallExpressionLog(&log);
}
