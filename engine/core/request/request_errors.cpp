// The request's error list: errors a page survives, collected while it runs
// and shown at its end (error launcher page or "Error(s) found" block).
#include <memory>

#include "engine/core/global/gglobal.h"
#include "engine/core/pagelayer/page_layer.h"
#include "engine/core/request/errors/brief_error_pages.h"
#include "engine/core/request/errors/error_pages.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtracer.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/host_acl.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/error_values.h"

namespace {

// Meant for a freshly made item: the local reference holds it during the call and lets go
// afterwards, so callers have nothing to release.
void AddMember(ZenItem& list, const char* name, ZenItem* value) {
  refptr<ZenItem> member = value;
  list.AddToList(member.get(), name, true);
}

ZenItem* Text(const GStr& text) { return new ZenItem(text.c_str()); }

}  // namespace

// Resets the error state and records only what MakeErrorList could not find out later. Any list
// made before is dropped.
void GHttpRequest::InitErrorList() {
  // Without a session the request has number 0 within it.
  session_request_number_ = session_ ? session_->CountRequest() : 0;
  error_level_ = 0;
  error_html_ = GStr();
  // Most requests end without an error: the list is made at the first one,
  // from what is recorded of the request now.
  error_list_ = nullptr;
  // Taken now, so that a list made at the first error still carries the time the request began its
  // error list, not the time of that error.
  error_list_time_.SetNow();
  PagePartView* part = thread_ ? thread_->GetPagePart() : nullptr;
  error_list_label_.reset();
  if (part) error_list_label_ = part->GetModelName();
  error_list_started_ = true;
}

// Null until InitErrorList has run; after that the first call makes the list and later calls
// return the same one.
const refptr<ZenItem>& GHttpRequest::GetErrorList() {
  if (!error_list_ && error_list_started_) MakeErrorList();
  return error_list_;
}

// Builds the list with an empty "errors" member and level 0, which ListError then fills and
// raises. "query_string", "label" and "ref_url" are missing when there is nothing to put in them,
// so readers must expect that.
void GHttpRequest::MakeErrorList() {
  error_list_ = new ZenItem();
  error_list_->SetList();
  AddMember(*error_list_, "id", new ZenItem(session_request_number_, 0));
  refptr<ZenItem> time = new ZenItem();
  time->SetDateTime(new GDateTime(error_list_time_));
  error_list_->AddToList(time.get(), "time", true);
  AddMember(*error_list_, "url", Text(path_info_));
  AddMember(*error_list_, "method", Text(method_));
  if (!query_.IsEmpty()) AddMember(*error_list_, "query_string", Text(query_));
  AddMember(*error_list_, "errorlevel", new ZenItem(0.0, 0));
  refptr<ZenItem> errors = new ZenItem();
  errors->SetList();
  error_list_->AddToList(errors.get(), "errors", true);
  if (error_list_label_) AddMember(*error_list_, "label", Text(*error_list_label_));
  GStr referer;
  if (GetHeader("REFERER", referer)) AddMember(*error_list_, "ref_url", Text(referer));
}

// Returns true only when the page part's own error handler took the error. False covers the other
// outcomes: output stopped because the client left, raw text logged, or the error listed.
bool GHttpRequest::HandleError(const refptr<GErrMsg>& error, PagePartView* part) {
  const GErrMsg* errmsg = error.get();
  G_ASSERT(errmsg != NULL, "request");
  TraceScope trace("GHttpRequest::HandleError", [&] { return GStr::Format("errcode=%s", error->GetCode().c_str()); });
  if (!part && thread_) part = thread_->GetPagePart();
  // Set before the handler is called, so that it can read the location; one already recorded
  // nearer the cause is kept.
  if (thread_ && !error->Attributes().Find("location")) error->SetAttr("location", thread_->GetLocation(false).c_str());
  if (part && Pages().CallErrorHandler(*part, *error, *this)) {
    TraceLine("Error handled.");
    return true;
  }
  const GStr code = error->GetCode();
  if (code == "D035" || code == "H024") {
    // The client left: the output stops, the error is nobody's concern.
    output_.Abort();
    output_.SetConnected(false);
    return false;
  }
  if (converting_error_) {
    // Raised while the texts of another error were made: that error's
    // details name this one's code; expanding this one could fail the same
    // way again, so its raw text goes to the log.
    GLog::AppendError(GStr::Format("%s %s", error->GetCode().c_str(), error->GetRawMessage().c_str()));
    return false;
  }
  TraceLine("Adding error to list.%s", part ? "" : " (No current PagePart!)");
  // Marks the conversion, so that an error raised by ToHash or ErrorParagraph comes back into
  // HandleError and ends in the log branch above instead of recursing.
  converting_error_ = true;
  refptr<ZenItem> entry;
  GStr paragraph;
  try {
    entry = ToHash(*error);
    if (ShowsErrorDetails()) paragraph = error_pages::ErrorParagraph(*error, GetParamInt("debug") > 0);
  } catch (...) {
    // Cleared on the way out too; if it stayed set, every later error that no handler takes would
    // go to the log and never to the list.
    converting_error_ = false;
    throw;
  }
  converting_error_ = false;
  ListError(entry, paragraph);
  return false;
}

void GHttpRequest::AddError(const refptr<GErrMsg>& error) { HandleError(error); }

// An entry already in list form goes straight to ListError, without the error handler or the test
// for a lost client. The detailed paragraph is made only when it may be shown.
void GHttpRequest::AddError(const refptr<ZenItem>& entry) {
  const ZenItem* errmsg = entry.get();
  G_ASSERT(errmsg != NULL, "request");
  ListError(entry, ShowsErrorDetails() ? error_pages::ErrorParagraph(*entry, GetParamInt("debug") > 0) : GStr());
}

// Each listed error passes here: it is added to the page's block, the list, the session and,
// depending on level and client, the log.
void GHttpRequest::ListError(const refptr<ZenItem>& entry, const GStr& paragraph) {
  // An error may come before the request has set up its list.
  if (!error_list_started_) InitErrorList();
  const refptr<ZenItem>& error_list = GetErrorList();
  error_html_ += ShowsErrorDetails() ? paragraph : error_pages::BriefErrorParagraph(*entry, path_info_);
  // Level and log line are read before the entry is handed to the list below, which takes its
  // value. An entry without a level counts as 0.
  refptr<ZenItem> level_item = entry->FindMember("level");
  const int32_t level = level_item ? level_item->GetInt() : 0;
  auto member = [&entry](const char* name, const char* missing) {
    refptr<ZenItem> item = entry->FindMember(name);
    return item ? GStr(item->GetString()) : GStr(missing);
  };
  const GStr log_line = GStr::Format("%.16s %.128s\n%.800s", member("code", "[no code]").c_str(),
                                     member("error", "[no error]").c_str(), member("info", "[no info]").c_str());
  // The list takes the entry's value.
  error_list->FindMember("errors")->AddToList(entry.get(), nullptr, true);
  // "errorlevel" holds the highest level so far: errors of level 1, 3 and 2 leave it at 3.
  if (level > error_level_) {
    error_level_ = level;
    const ZenItem level_value(static_cast<double>(level), 0);
    error_list->AddToList(&level_value, "errorlevel", false);
  }
  if (level >= 3) MarkTraceError();
  const bool has_session = GetSession() != nullptr;
  if (has_session) GetSession()->AddRequestErrors(*error_list, static_cast<uint32_t>(session_request_number_));
  // A client not shown the details leaves them in the log, whatever the level.
  if (has_session && (!level_item || level < 3) && ShowsErrorDetails()) return;
  GLog::AppendError(has_session ? log_line : "[No session!] " + log_line);
}

// Runs at the end of the page, from Close, while the output can still be written. Does nothing for
// a client that is gone or a request of level 0.
void GHttpRequest::RunErrorLauncher() {
  if (!output_.IsConnected()) return;
  // Ends a capture the page may have left on, so that the error output is not written into its
  // buffer.
  SetCapture(nullptr);
  if (error_level_ == 0) return;
  const GStr launcher = GetParam("error_launcher");
  if (launcher.IsEmpty()) {
    // Without a launcher the collected paragraphs are appended only to a page of status 200; a
    // redirect or an error status keeps its body as it is.
    if (!error_html_.IsEmpty() && output_.GetStatusCode() == 200) {
      WriteString(GStr(error_pages::kErrorsFound) + error_html_);
    }
    return;
  }
  try {
    std::unique_ptr<GUrlResource> resource = Pages().OpenResource(*this, launcher, true);
    if (resource && resource->Exists()) {
      resource->Run();
      return;
    }
    GLog::AppendError(GStr::Format("Failed to include error-launcher '%s'!", launcher.c_str()));
    WriteString(error_pages::MissingLauncher(launcher) + error_html_);
  } catch (GFatalExc* raised) {
    // The exception is thrown as a pointer, so this handler owns it and must delete it on both
    // branches.
    std::unique_ptr<GFatalExc> exception(raised);
    exception->Uncount();
    if (ShowsErrorDetails()) {
      WriteString(error_pages::LauncherException(*exception, GetParamInt("debug") > 0));
    } else {
      LogWithheldException("Exception in the error launcher", *exception);
      WriteString(error_pages::BriefException(exception->GetError().get(), path_info_));
    }
  }
}

// Decided once and kept for the request, so the answer rests on client_ and the debug setting as
// they were at the first call.
bool GHttpRequest::ShowsErrorDetails() {
  if (!shows_error_details_) {
    shows_error_details_ = false;  // should the checks below fail, the client is shown less
    GGlobal* global = GGlobal::Current();
    const std::shared_ptr<const HostAcl> acl = global ? global->GetSysinfoAcl() : nullptr;
    // Without a global object or an access list only debug mode shows details.
    shows_error_details_ = IsDebugOn() || (acl && acl->Check(client_.c_str()) >= 1);
  }
  return *shows_error_details_;
}

void GHttpRequest::LogWithheldError(GErrMsg& error) {
  GLog::AppendError(GStr::Format("%s %s\n%s", error.GetCode().c_str(), error.GetMessage().c_str(),
                                 error.GetDetails().c_str()));
}
