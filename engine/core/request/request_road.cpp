// The request's main road: an unhealthy application's answer, the headers,
// the redirect of an empty path, Run, and the answer to every exception
// that escapes it.
#include <cstring>
#include <functional>
#include <memory>

#include "engine/core/background/request_log_buffer.h"
#include "engine/core/global/gaction.h"

#include "engine/core/cache/gcache.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/errors/brief_error_pages.h"
#include "engine/core/request/errors/error_pages.h"
#include "engine/core/request/errors/exception_ratelimit.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/text/request_log_line.h"
#include "engine/core/request/unhealthy_page.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtracer.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/cexception.h"

// Carries one request from arrival to its return code. An unhealthy application answers at once
// with an error page or the sysinfo view; otherwise the request is prepared, then ends early for
// sysinfo or an empty path, or goes through Run. Work that may raise runs inside
// AnswerExceptionsOf, which turns the exception kinds it knows into an answer on the same output,
// so control comes back here for RunErrorLauncher, the expiry of the cached page and the close.
// in_main_ is true for the whole way and is reset before each return.
DWORD GHttpRequest::Main() {
  TraceScope trace("GHttpRequest::Main", [&] { return GStr::Format("pathInfo='%s'", path_info_.c_str()); });
  in_main_ = true;
  GGlobal* global = GGlobal::Current();
  const bool sysinfo = strncmp(path_info_.c_str(), "/sysinfo", 8) == 0;
  if (!global->IsHealthy()) {
    TraceLine("Application error detected");
    GProfileTimer timer(&global->GetProfile(), nullptr);
    ClearHeaders();
    HttpOK("500 Application Error");
    if (sysinfo) {
      AnswerExceptionsOf([&] { RequireAction(*global).ViewSysinfo(*this, path_info_); });
    } else {
      WriteUnhealthyPage(*this, *global);
    }
    Close(false, false);
    in_main_ = false;
    return HSE_STATUS_SUCCESS;
  }
  bool answered = false;  // by a road that ends before Run
  AnswerExceptionsOf([&] {
    StartAnswer();
    if (sysinfo) {
      GProfileTimer timer(&global->GetProfile(), nullptr);
      // This road never reaches Run, which fills in the login, so the log line's user field is set
      // to "-" here. A negative position is skipped.
      if (RequestLogBuffer* log = GetRequestLog(); log && log_line_position_ >= 0) {
        log->WriteRequestLog("-", log_line_position_ + kLogUserField);
      }
      RequireAction(*global).ViewSysinfo(*this, path_info_);
      Close(false, false);
      answered = true;
      return;
    }
    if (path_info_.IsEmpty()) {
      GProfileTimer timer(&global->GetProfile(), nullptr);
      // With an empty path GetURL(false) is just the script name, so a script "/app" redirects to
      // "/app/index.zml".
      Redirect(GetURL(false) + "/index.zml");
      answered = true;
      return;
    }
    Run();
    // An action may finish without writing anything; this gives it a status. Skipped when Run
    // raised, because the exception is answered on its own.
    if (error_level_ == 0 && output_.GetState() == ResponseOutput::kNothing) HttpOK("200 OK");
  });
  // Still false when the sysinfo view or the redirect raised: the assignment was skipped, and the
  // exception's answer is finished and closed below like one from Run.
  if (answered) {
    in_main_ = false;
    return output_.IsKeepAlive() ? HSE_STATUS_SUCCESS_AND_KEEP_CONN : HSE_STATUS_SUCCESS;
  }
  RunErrorLauncher();
  if (error_level_ > 0) ExpireServedObject(*global);
  if (output_.GetState() != ResponseOutput::kNothing) Close(false, false);
  in_main_ = false;
  return output_.IsKeepAlive() ? HSE_STATUS_SUCCESS_AND_KEEP_CONN : HSE_STATUS_SUCCESS;
}

// Runs the work and answers what it raises. GHttpExc and GFatalExc are thrown as pointers, so the
// handlers take ownership and the object is deleted once answered. GHttpExc must be caught first:
// it converts to GFatalExc, whose handler would otherwise take it. Types not listed here pass on
// to the caller.
void GHttpRequest::AnswerExceptionsOf(const std::function<void()>& work) {
  try {
    work();
  } catch (GHttpExc* raised) {
    AnswerHttpException(std::unique_ptr<GHttpExc>(raised));
  } catch (GFatalExc* raised) {
    AnswerFatalException(std::unique_ptr<GFatalExc>(raised));
  } catch (const CException& raised) {
    AnswerForeignException("CException", DemangledTypeName(typeid(raised)), GStr(raised.what()).Left(512));
  } catch (const std::exception& raised) {
    AnswerForeignException("std::exception", DemangledTypeName(typeid(raised)), GStr(raised.what()));
  }
}

// Raises instead of returning null, so callers use the reference unchecked. Call it inside
// AnswerExceptionsOf, or nobody owns the thrown pointer.
GAction& GHttpRequest::RequireAction(GGlobal& global) {
  GAction* action = global.GetAction();
  if (!action) {
    // Without an action handler no path names anything.
    refptr<GErrMsg> error = new GErrMsg('H', 15);
    error->SetAttr("url", path_info_.c_str());
    error->SetAttr("description", "no handler serves requests");
    throw new GHttpExc(error.get());
  }
  return *action;
}

// A page that produced errors is read again on its next use.
void GHttpRequest::StartAnswer() {
  GetServerVariable("SERVER_NAME", server_name_);
  output_.SetKeepAlive(true);
  ReadHeaders();
  output_.SetChunkedAllowed(http_version_ >= 1001);
}

// Runs when the page is already made, so a failing cache lookup must not raise a new error: a
// GFatalExc is deleted and dropped. Without a cache or an entry under this path nothing happens.
void GHttpRequest::ExpireServedObject(GGlobal& global) {
  try {
    if (GCache* cache = global.FindCache()) {
      if (refptr<GCacheObj> served = cache->GetObj(path_info_.c_str())) served->SetExpired(true);
    }
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> ignored(raised);
    ignored->Uncount();
  }
}

bool GHttpRequest::IsDebugOn() { return GetParamInt("debug") > 0; }

// The limiter gets the application's Sleep as its way to wait. The answering methods call this
// before they write, so a delay holds back the page. Without an identity the login is empty.
void GHttpRequest::LimitExceptionRate(const GFatalExc& exception) {
  GGlobal* global = GGlobal::Current();
  ExceptionRateLimit limit(global->GetRates(), [global](uint32_t ms) { global->Sleep(ms); });
  refptr<IdentityNode> identity = GetIdentity();
  limit.Apply(*exception.GetError(), identity ? identity->login : GStr(), client_, abuse_period_, thread_ ? thread_->GetTracer() : nullptr);
}

// The doctype goes out only while no bytes have been sent; after that the error text lands inside
// a page already begun.
void GHttpRequest::StartErrorPage(const GStr& status) {
  ClearHeaders();
  HttpOK(status.c_str());
  if (output_.GetBytesSent() == 0) WriteString("<!DOCTYPE html>\n");
}

void GHttpRequest::AnswerHttpException(std::unique_ptr<GHttpExc> exception) {
  try {
    exception->Uncount();
    LimitExceptionRate(*exception);
    MarkTraceError();
    // Listed (and logged, once, without a stack) with a session; without
    // one only what the engine found wrong with the request itself (a body
    // the client did not send), not the application's own answers (H).
    const bool listed = GetSession() || exception->GetError()->GetLetter() != 'H';
    if (ShowsErrorDetails()) {
      exception->SendResponse(output_);
    } else {
      const GStr& status = exception->GetStatus();
      const GStr page = error_pages::BriefHttpPage(status, *exception->GetError(), path_info_);
      output_.ClearHeaders();
      output_.HttpOK(status.c_str(), nullptr, false);
      output_.Write(page.c_str(), page.GetLength(), false, false, false);
      // A failure of the server (not the client's 4xx) that the list does
      // not log leaves what the client was not shown in the error log.
      if (!listed && status.c_str()[0] != '4') LogWithheldError(*exception->GetError());
    }
    if (listed && exception->MarkHandled()) HandleError(exception->GetError());
  } catch (GFatalExc* raised) {
    AnswerAdditionalException(std::unique_ptr<GFatalExc>(raised), IsDebugOn());
  }
}

void GHttpRequest::AnswerFatalException(std::unique_ptr<GFatalExc> exception) {
  exception->Uncount();
  if (exception->GetError()->GetCode() == "D035") return;  // the client left: nobody to answer
  bool debug = false;
  try {
    LimitExceptionRate(*exception);
    MarkTraceError();
    debug = IsDebugOn();
    const GStr type = ExceptionClassName(*exception);
    // Logged before the page is written, so the report survives a failure while writing.
    // IsReported keeps an exception that was logged earlier from appearing twice.
    if (!exception->IsReported()) {
      GStr report = "Fatal Exception '" + type + "':\n\t" + exception->GetText() + "\n" + exception->GetStackText();
      const GStr& details = exception->GetError()->GetDebugInfo();
      if (!details.IsEmpty()) report += "\nDebug info:\n" + details;
      GLog::AppendError(report);
    }
    if (ShowsErrorDetails()) {
      StartErrorPage(GStr::Format("500 Exception '%s'", type.c_str()));
      WriteString(error_pages::FatalException(*exception, debug));
    } else {
      StartErrorPage(error_pages::kBriefExceptionStatus);
      WriteString(error_pages::BriefException(exception->GetError().get(), path_info_));
    }
    if (GetSession() && exception->MarkHandled()) HandleError(exception->GetError());
  } catch (GFatalExc* raised) {
    AnswerAdditionalException(std::unique_ptr<GFatalExc>(raised), debug);
  }
}

// Covers exceptions that carry no GErrMsg, so there is no rate limit, no error list entry and a
// null error for the brief page. ShowsErrorDetails is read once so that the status and the page
// agree; the log gets type and message in either case.
void GHttpRequest::AnswerForeignException(const char* family, const GStr& type, const GStr& message) {
  try {
    MarkTraceError();
    const bool details = ShowsErrorDetails();
    StartErrorPage(details ? GStr::Format("500 Exception '%s'", type.c_str())
                           : GStr(error_pages::kBriefExceptionStatus));
    GLog::AppendError(GStr::Format("%s '%s':\n\t%s", family, type.c_str(), message.c_str()));
    WriteString(details ? error_pages::ForeignException(type, message)
                        : error_pages::BriefException(nullptr, path_info_));
  } catch (GFatalExc* raised) {
    AnswerAdditionalException(std::unique_ptr<GFatalExc>(raised), IsDebugOn());
  }
}

// Answers an error raised while another was being answered. Part of the first page may be out
// already, so headers are cleared and a doctype written only before the first byte; otherwise the
// text is appended. It is logged here only when its details are kept from the client.
void GHttpRequest::AnswerAdditionalException(std::unique_ptr<GFatalExc> exception, bool with_stack) {
  exception->Uncount();
  LimitExceptionRate(*exception);
  if (output_.GetBytesSent() == 0) {
    ClearHeaders();
    WriteString("<!DOCTYPE html>\n");
  }
  if (ShowsErrorDetails()) {
    WriteString(error_pages::AdditionalException(*exception, with_stack));
    return;
  }
  LogWithheldException("Additional exception", *exception);
  WriteString(error_pages::BriefException(exception->GetError().get(), path_info_));
}

void GHttpRequest::LogWithheldException(const char* what, const GFatalExc& exception) {
  if (exception.IsReported()) return;
  GLog::AppendError(GStr::Format("%s '%s':\n\t", what, ExceptionClassName(exception).c_str()) + exception.GetText() +
                    "\n" + exception.GetStackText());
}
