// GHttpRequest: the engine's object for one HTTP request, made on the
// extension control block a host passed to the engine (GThread::RunRequest,
// through the request factory InstallRequestLayer installs).
//
// Everything that runs for the request reaches it through the current
// GThread: its path, client, headers and cookies, the server variables, the
// application parameters, the response headers, the variables of its scope
// stack and the client-connection state.
//
// Invariants:
// - The control block and the thread are borrowed; both links are cleared
//   when the request ends (EndRequest), after which nothing talks to the
//   host any more and the elapsed time is frozen.
// - A request without control block (work outside requests) never calls a
//   host; its host-facing operations answer false, "" or null.
// - Header names and values never carry CR or LF: a response header or
//   cookie that would is refused (S004 naming the header), so text from a
//   template cannot add headers or split the response.
// - The request-log line of the request lies in the background thread's
//   request-log buffer at `log_offset_` (+24 the client field, +45 the user
//   field, +62 the status field), or the offset is -1.
//
// Threads: the request belongs to its engine thread. Other threads may call
// IsClientConnected, GetStats and the connection setters; the first two take
// the request lock, which also guards the client address once construction
// is over.
//
// Input (the body and the query) and output (status, headers sent, body,
// completion) are built on the same object in their own files; their
// fields go in the marked sections below.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/cache/request_param_cache.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/exprlog/exprlog.h"
#include "engine/core/request/request_script_object.h"
#include "engine/core/request/request_slot.h"
#include "engine/core/request_input/post_input.h"
#include "engine/core/response/output_request.h"
#include "engine/core/response/response_output.h"
#include "engine/core/thread/thread_request.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/headers/gheader_list.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/core/session/gsession.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/host/page_part_view.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/scope_stack.h"

class BackgroundThread;
class GAction;
class GFatalExc;
class GGlobal;
class GHttpExc;
class GThread;
class GScope;
class GTraceModule;
class RequestLogBuffer;
struct RequestLogNode;
struct StatsBucket;

class GHttpRequest : public ThreadRequest, public OutputRequest {
 public:
  // Waits this long for the request lock in IsClientConnected.
  static constexpr uint32_t kConnectedLockWaitMs = 100;
  // GetServerVariable's first buffer.
  static constexpr DWORD kServerVariableBuffer = 512;
  // Abuse limit when "server_abuse_limit" says nothing: 5 errors per 60 s.
  static constexpr int32_t kDefaultAbuseCount = 5;
  static constexpr int32_t kDefaultAbusePeriod = 60;

  // `ecb` may be null (a request without control block); `thread` serves it.
  GHttpRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread* thread);
  ~GHttpRequest() override;
  GHttpRequest(const GHttpRequest&) = delete;
  GHttpRequest& operator=(const GHttpRequest&) = delete;

  // Queues one timed expression: the request number, the model of the
  // thread's current page part (none without one), the thread's line. The
  // first one takes a hold on the application's expression log; Completed
  // hands the queue over and lets go.
  void LogExpression(const GStr& text, double milliseconds);

  // --- Server variables and request facts ---
  // The host's server variable; false without control block or when the
  // host does not have it. A buffer too small is retried at the size the
  // host asks for.
  bool GetServerVariable(const char* name, GStr& value);
  GStr GetContentType() const;
  // The application parameter "request_script" when set, else the server
  // variable "URL"; computed once.
  const GStr& GetScriptName();
  // The script name and the path info; with `with_query`, "?" and the query
  // when there is one. "" without control block.
  GStr GetURL(bool with_query);
  // The file of the page being served; "" when none (computed once).
  const GStr& GetFilePath();
  // Milliseconds since construction; frozen once the request ended.
  double GetElapsedMs();
  // The value of an application parameter; null when it does not exist or
  // there is no parameter catalogue. A value read once is kept for the rest
  // of the request (RequestParamCache says when it is read again).
  refptr<ZenItem> GetParam(const GStr& name);
  // A parameter read as a decimal integer as atoi reads it ("true" is 0).
  int32_t GetParamInt(const char* name) override;

  const GStr& GetMethod() const { return method_; }
  const GStr& GetPathInfo() const { return path_info_; }
  // The path information of the resource the page server serves (the
  // request scope's "path_info"); empty when none was recorded.
  const GStr& GetPagePathInfo() const { return page_path_info_; }
  void SetPagePathInfo(const GStr& path_info) { page_path_info_ = path_info; }
  const GStr& GetQuery() const { return query_; }
  const GStr& GetClientAddress() const { return client_; }
  int32_t GetHttpVersion() const { return http_version_; }
  GStr GetStartTimeText() const override { return start_time_text_; }
  int64_t GetLogOffset() const { return log_offset_; }
  int32_t GetAbuseCount() const { return abuse_count_; }
  int32_t GetAbusePeriod() const { return abuse_period_; }
  EXTENSION_CONTROL_BLOCK* GetECB() const { return ecb_; }
  GThread* GetThread() const { return thread_; }

  // --- Headers and cookies ---
  // Reads the raw request headers (ALL_RAW) into the request headers, sets
  // the browser flags and takes the client from "X-Forwarded-For" when the
  // direct client is a proxy the "reverse_proxy" list trusts.
  void ReadHeaders();
  GHeaderList& GetResponseHeaders() { return response_headers_; }
  // The cookie's value, or null; names are case-insensitive.
  const GStr* GetCookie(const GStr& name);
  // Adds the cookie to the one "Set-Cookie" header (replacing one of the
  // same name); S038 once a status was set, S004 for CR or LF.
  bool SetCookie(const GStr& name, const GStr& value);
  // Sets a response header, replacing one of that name; whether headers are
  // still unsent. S004 for CR or LF in name or value.
  bool SetHeader(const GStr& name, const GStr& value);
  // Empties the response headers; whether headers are still unsent.
  bool ClearHeaders();
  bool IsTridentBrowser() const { return trident_; }
  bool AcceptsTrailers() const { return accepts_trailers_; }

  // --- Variables and scopes ---
  refptr<ZenItem> GetVariable(const char* name, int strictness);
  // `force` writes even a read-only scope.
  bool SetVariable(const char* name, ZenItem* item, bool force);
  bool DeleteVariable(const char* name, bool force, int strictness);
  GScope* FindScope(const char* name, const GScope* below);
  // The innermost result-set scope; null when none.
  GScope* FindSQLScope();
  // W007 at 128 scopes (the stack unchanged).
  void PushScope(GScope* scope);
  void PopScope();

  // --- Input: the query and the body (PostInput) ---
  // Stores the "&"-separated pairs of `text` in `scope`; the number of pieces.
  int ParseQuery(GScope* scope, const char* text);
  // The same for a text with its length (a body, which may hold NUL bytes).
  int ParseQuery(GScope* scope, std::string_view text);
  // The body read whole under the size and speed limits (W036, W005, W006,
  // W035); GetPostData raises W032 in asynchronous mode.
  void ReadPostData(bool urlencoded);
  const char* GetPostData(bool urlencoded);
  uint32_t GetPostDataLength();
  // Body bytes read from the host so far.
  uint32_t GetPostDataRead() { return Input().GetBytesRead(); }
  double CheckPostSpeed(uint32_t bytes);
  // Asynchronous mode for a POST: the body field by field (W033).
  void HandleAsyncPostData();
  bool ReadAsyncPostData();
  bool AsyncReadNextPart(ZenItem& description);
  // A piece, the value's end, nothing yet, or kFailed (also outside
  // asynchronous mode).
  AsyncFormReader::ValueRead AsyncReadNextValue(ZenItem& value, int maximum, int wanted, int timeout_ms);

  // --- Session, identity, language and charset (request_session.cpp,
  // request_language.cpp, request_login.cpp) ---
  // The session of the cookie (id and key), else the one Basic credentials
  // log in to, else a fresh session the manager does not keep yet. A cookie
  // that names no live session or carries a wrong key is deleted.
  void InitSession();
  // Makes `session` the request's session (null keeps the current one); with
  // `write_cookie` sets (or, without a session, deletes) the session cookie.
  // The "session" scope on the stack follows at once. The previous session.
  refptr<GSession> SetSession(refptr<GSession> session, bool write_cookie);
  // Gives the request back a session it had before (also none), without a
  // cookie or a change of the scope stack; the session it had.
  refptr<GSession> RestoreSession(refptr<GSession> previous);
  // Makes `identity` (or none) the request's and writes its login (or "-")
  // into the log line's user field; the previous identity.
  refptr<IdentityNode> SetIdentity(refptr<IdentityNode> identity);
  refptr<IdentityNode> GetIdentity();
  // Logs in with Basic credentials through "passwd_check"; a failed login
  // counts toward the client's abuse rate.
  virtual bool Login(const GStr& user, const GStr& password);
  // The request's language: `new_language` when given, else the first of the
  // session's "language", the LANGUAGE cookie, the "language" parameter and
  // Accept-Language; two lower-case letters limited to "accepted_languages".
  GStr GetLanguage(const char* new_language);
  // GetCharset (OutputRequest): the session's "charset_header", else the
  // parameter; "" when neither. SetCharsetHeader replaces it.
  void SetCharsetHeader(const GStr& charset);
  // The component of the module being served; null when none.
  void SetComponent(refptr<ZenItem> component);
  refptr<ZenItem> GetComponent();
  // The cached object served as the request's page while a module's
  // template runs (the generator of its output); null otherwise.
  void SetPage(refptr<GCacheObj> page) { page_ = std::move(page); }
  const refptr<GCacheObj>& GetPage() const { return page_; }
  // The nesting of included pages now running: EnterInclude answers the new
  // depth, LeaveInclude undoes one EnterInclude.
  int32_t EnterInclude() { return ++include_depth_; }
  void LeaveInclude() { --include_depth_; }
  // The name of the session cookie: "session_cookie", else "SESSION".
  GStr GetSessionCookieName();
  // The request's number within its session; 0 without one.
  int32_t GetSessionRequestNumber() const { return session_request_number_; }
  // The tag written with the request's row of the request log; "" at start.
  const GStr& GetLogTag() const { return log_tag_; }
  void SetLogTag(const GStr& tag) { log_tag_ = tag; }
  void SetErrorLevel(int32_t level) { error_level_ = level; }
  // The access-mode letter the rights check found for the path ("R", "W",
  // ...); "" when no rights were checked.
  void SetRights(const GStr& mode) { rights_ = mode; }
  const GStr& GetRights() const { return rights_; }

  // --- Connection state ---
  // Asks the host (at most ~100 ms wait for the request lock); `force`
  // asks even while disconnects are ignored.
  bool IsClientConnected(bool force);
  // False once aborted, or when the client went and disconnects count.
  bool IsActive();

  // --- Template branches ---
  // The outcome of the innermost zif or zonchange being generated (false at
  // first): its zelse children generate only while it is false.
  bool GetBranchFlag() const { return branch_flag_; }
  void SetBranchFlag(bool taken) { branch_flag_ = taken; }

  // The request's script object, made on first use by the installed maker
  // (request_script_object.h); null when none is installed.
  RequestScriptObject* GetScriptRequest();

  // A text kept until the request is destroyed.
  const char* ScratchPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // RequestView.
  bool GetHeader(const char* name, GStr& value) override;
  GStr GetParam(const char* name) override;
  GStr GetUrlPath() override { return path_info_; }
  GStr GetQueryString() override { return query_; }
  GStr GetLanguage() override { return GetLanguage(nullptr); }
  void AddError(const refptr<GErrMsg>& error) override;
  // ValuesRequest.
  ScopeStack& GetScopeStack() override { return scopes_; }

  // ThreadRequest.
  // The request's whole road (request_road.cpp): an unhealthy application's
  // answer, the headers, the redirect of an empty path, Run, an error page
  // for every exception that escapes, and the collected errors. The HSE
  // status: 2 to keep the connection, else 1.
  DWORD Main() override;
  // Main's first steps: the server name, keep-alive, the request headers,
  // and chunked output from HTTP/1.1 on.
  void StartAnswer();
  // Answers 500 when the request gave no valid answer, sends what is left,
  // counts the request, completes its log line and ends its use of host and
  // thread (EndRequest).
  void Completed() override;
  bool IsAborted() override { return aborted_.load(); }
  bool IsClientConnected() override { return IsClientConnected(false); }
  void SetIgnoreClientDisconnect(bool ignore) override { ignore_disconnect_.store(ignore); }
  bool IsIgnoringClientDisconnect() override { return ignore_disconnect_.load(); }
  // From the request's session (request_session.cpp); any thread may ask.
  int64_t GetSessionDestroyedTime() override;
  void SetOutputError(uint32_t code) override { output_.SetOutputError(code); }
  void SetDBWaitTime(double milliseconds) override { db_wait_ms_.store(milliseconds, std::memory_order_relaxed); }
  bool GetPageLocation(GStr& file, int32_t& line) override;
  void ReportUnhealthy(const GStr& text) override;
  int32_t GetRequestNumber() override { return request_number_; }
  bool IsOutputOpen() override { return output_.IsConnected() && output_.GetOutputError() == 0; }
  GSession* GetSession() override { return session_.get(); }
  // A hash of the request's statistics, from any thread.
  refptr<ZenItem> GetStats() override;

  // --- Output (request_output.cpp) ---
  bool HttpOK(const char* status, const char* extra_headers = nullptr, bool send_now = false);
  bool SendHeaders();
  bool Write(const char* text, int length = -1, bool bypass_capture = false, bool flush_now = false,
             bool keep_leading_space = false);
  bool WriteString(const GStr& text, bool bypass_capture = false);
  bool Flush(bool final, bool wait);
  refptr<GDataBuffer> SetCapture(GDataBuffer* target);
  // "302 Moved" to `url`; S038 once a status is set, S004 for CR or LF.
  bool Redirect(const GStr& url);
  // Ends the output: the final flush, or with `client_gone` nothing more.
  void Close(bool show_errors, bool client_gone);
  // Close from any thread, then the request counts as aborted (IsActive
  // false), so its page stops at the next check. Nothing once it has ended.
  void Abort(bool show_errors, bool client_gone);
  ResponseOutput& GetOutput() { return output_; }

  // OutputRequest.
  GStr GetCharset() override;
  bool IsPageLoaded() override;
  void RecordETag(const GStr& tag) override;
  void OfferClientAborted() override;
  int32_t GetErrorLevel() override { return error_level_; }
  void RaiseErrorLevel(int32_t level) override;

  // --- Completion and statistics (request_completion.cpp) ---
  // Moves the request into the running statistics minute once its own has
  // ended, with the processor time it used there.
  void UpdateStats();
  // The serving thread's processor times since the request started.
  void UpdateCPUTimes();
  // The request's row of the request log in the database, as it completes.
  std::unique_ptr<RequestLogNode> MakeLogRow(int32_t status, uint32_t generated, uint32_t sent, double elapsed_ms,
                                             bool gzip);

  // --- Admission (request_run.cpp) ---
  // How long a request waits for a free slot of the request semaphore.
  static constexpr uint32_t kAdmissionWaitMs = 10000;
  // Tests shorten the wait; it holds for every request from then on.
  static void SetAdmissionWaitMs(uint32_t ms);

  // --- Errors (request_errors.cpp) ---
  // Starts a new error list (level 0) for the request; the list itself is
  // made at the first error.
  void InitErrorList();
  // Reports an error the page survives. The page part `part` (else the
  // thread's current one) may give it to the handler its page registered
  // for the code: then true. Otherwise an error saying the client left
  // (D035, H024) only stops the output; any other is listed, logged by the
  // error-log rules and shown at the end; false.
  bool HandleError(const refptr<GErrMsg>& error, PagePartView* part = nullptr);
  // Adds an error entry (the hash form of an error) to the list.
  void AddError(const refptr<ZenItem>& entry) override;
  // Shows the collected errors: the "error_launcher" page, or after a
  // status 200 the "Error(s) found" block.
  void RunErrorLauncher();
  // The error list (null before InitErrorList or the first error).
  const refptr<ZenItem>& GetErrorList();

 protected:
  // Lowers the background thread's count of running requests, closes the
  // statistics bucket and clears the links to host and thread. Runs once.
  void EndRequest();

 private:
  void StartOnHost();
  // GetServerVariable; a retry with a larger buffer is traced.
  bool ReadServerVariable(const char* name, GStr& value, GTraceModule* trace);
  // The application parameter `name`, or null.
  refptr<ZenItem> ParamValue(const char* name);
  // A host name for `address` when the DNS cache knows one, else `address`.
  static GStr LookUpHostName(const GStr& address);
  void PlaceLogLine(GTraceModule& trace);
  void ReadAbuseLimit();
  void ReadHttpVersion();
  void SetFlushFlag();
  void TakeForwardedClient(const GStr& forwarded);
  void ParseCookies();
  RequestLogBuffer* GetRequestLog();
  // Replaces whatever was answered by a 500 with a short page.
  void AnswerInstead(const char* status, const char* warning, const char* reason);
  // The body's reader, made on first use.
  PostInput& Input();

  // The road (request_road.cpp, request_run.cpp).
  void Run();
  // The action handler; H015 when the application has none.
  GAction& RequireAction(GGlobal& global);
  // Runs `work`; an exception it lets through is answered with its page.
  void AnswerExceptionsOf(const std::function<void()>& work);
  void Refuse(GGlobal& global, const char* status, const char* page);
  // True (and logged) when the abuse rate of `key` + `name` ("hostname=",
  // "login=") is above the request's abuse limit; `who` names it in the log.
  bool IsAbusing(GGlobal& global, const char* who, const char* key, const GStr& name);
  void ExpireServedObject(GGlobal& global);
  bool IsDebugOn();
  // Whether the client sees what failed (with "debug" set, or from a host
  // of "sysinfo acl"); others get a brief page (brief_error_pages.h).
  bool ShowsErrorDetails();
  // What a brief page left out, into the error log: the error's texts, an
  // exception's whole report unless it was reported when raised.
  void LogWithheldError(GErrMsg& error);
  void LogWithheldException(const char* what, const GFatalExc& exception);
  void MarkTraceError();
  // Gives the timed expressions to the expression log and lets go of it
  // (the last holder writes them); nothing without a hold.
  void HandOverExpressions();
  // Slows the request down by the rates of the exception's code, client and
  // login, and feeds their abuse rates.
  void LimitExceptionRate(const GFatalExc& exception);
  // Clears the headers, sets `status` and begins the page.
  void StartErrorPage(const GStr& status);
  void AnswerHttpException(std::unique_ptr<GHttpExc> exception);
  void AnswerFatalException(std::unique_ptr<GFatalExc> exception);
  void AnswerForeignException(const char* family, const GStr& type, const GStr& message);
  void AnswerAdditionalException(std::unique_ptr<GFatalExc> exception, bool with_stack);

  // Link to the host and the thread.
  EXTENSION_CONTROL_BLOCK* ecb_;
  GThread* thread_;
  int32_t request_number_ = 0;
  // The timed expressions, until Completed hands them to `exprlog_`, which
  // the request holds from the first one on.
  std::shared_ptr<Exprlog> exprlog_;
  std::unique_ptr<ExprlogNode> expressions_;
  ExprlogNode* expressions_tail_ = nullptr;
  StatsBucket* bucket_ = nullptr;
  // Holds the request's log line; counts the request as running until it ends.
  BackgroundThread* background_ = nullptr;

  // Request facts.
  GStr method_;
  GStr query_;
  GStr path_info_;
  GStr page_path_info_;
  GStr client_{"(unknown)"};
  int32_t http_version_ = 1000;
  GStr server_name_;
  GStr script_name_;
  bool script_name_known_ = false;
  GStr file_path_;
  bool file_path_known_ = false;
  GStr language_;
  GStr charset_;
  GStr log_tag_;

  // Session and identity (guarded by the request lock while they change).
  refptr<GSession> session_;
  refptr<IdentityNode> identity_;
  // The parameters read so far, for this identity.
  RequestParamCache param_cache_;
  refptr<ZenItem> component_;
  refptr<GCacheObj> page_;
  int32_t include_depth_ = 0;
  GStr rights_;
  bool charset_known_ = false;

  // Headers.
  GHeaderList request_headers_;
  GHeaderList response_headers_;
  bool cookies_parsed_ = false;
  bool trident_ = false;
  bool accepts_trailers_ = false;

  // Input: the body and the query (request_input_*.cpp).
  std::unique_ptr<PostInput> input_;
  // The place among the requests that run at once, lent out while the body
  // is read (request_run.cpp).
  RequestSlot slot_;

  // Scopes.
  ScopeStack scopes_;

  // Errors.
  std::optional<bool> shows_error_details_;
  void MakeErrorList();
  // AddError with the entry's paragraph of the "Error(s) found" block (for
  // a client shown the details).
  void ListError(const refptr<ZenItem>& entry, const GStr& paragraph);
  refptr<ZenItem> error_list_;
  // What InitErrorList recorded for the list: when the request began it and
  // the page part that ran then.
  bool error_list_started_ = false;
  GDateTime error_list_time_;
  std::optional<GStr> error_list_label_;
  GStr error_html_;                     // a paragraph per error
  bool converting_error_ = false;       // HandleError makes an error's texts
  int32_t error_level_ = 0;             // 0 to 4
  int32_t session_request_number_ = 0;  // within the session; 0 without one

  // Output (request_output.cpp): status, headers sent, body; its state says
  // whether headers may still change.
  ResponseOutput output_;
  std::atomic<bool> aborted_{false};
  std::atomic<bool> ignore_disconnect_{false};
  bool branch_flag_ = false;
  bool in_main_ = false;        // Main runs
  bool action_result_ = false;  // what the action handler answered

  // Time and statistics.
  int64_t start_nanos_;
  double start_kernel_ms_ = 0;
  double start_user_ms_ = 0;
  double kernel_ms_ = 0;  // processor time of the request so far
  double user_ms_ = 0;
  double kernel_counted_ms_ = 0;  // of that, what a statistics minute took already
  double user_counted_ms_ = 0;
  double elapsed_ms_ = 0;
  // Set by the request's thread, read by any thread listing requests.
  std::atomic<double> db_wait_ms_{0};
  GStr start_time_text_;
  int64_t log_offset_ = -1;
  int64_t log_line_position_ = -1;  // where the line starts; -1 none
  int32_t abuse_count_ = kDefaultAbuseCount;
  int32_t abuse_period_ = kDefaultAbusePeriod;
  std::deque<std::string> scratch_;

  // Guards abort, completion and the connection question against a second
  // thread.
  GCriticalSection request_lock_;

  // Last, so that it goes first: it may still reach the request.
  std::unique_ptr<RequestScriptObject> script_object_;

  friend class GIgnoreClientDisconnect;
};

// Ignores client disconnects for its lifetime, then restores the setting.
class GIgnoreClientDisconnect {
 public:
  explicit GIgnoreClientDisconnect(GHttpRequest& request)
      : request_(request), saved_(request.ignore_disconnect_.exchange(true)) {}
  ~GIgnoreClientDisconnect() { request_.ignore_disconnect_.store(saved_); }
  GIgnoreClientDisconnect(const GIgnoreClientDisconnect&) = delete;
  GIgnoreClientDisconnect& operator=(const GIgnoreClientDisconnect&) = delete;

 private:
  GHttpRequest& request_;
  const bool saved_;
};
