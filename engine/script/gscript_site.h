// GScriptSite: the host's side of one script block's run in an Active
// Scripting engine. The creator (the zscript tag) makes it on the stack and
// calls Init, Run with the block's text, Close, then GetError; the engine
// reaches the request as the named item "Request" (GScriptRequest) and
// reports its errors to OnScriptError.
//
// - Failures of the engine's calls raise GExc C012 "Scripting engine
//   initialization error" with "type" (the language), "error" (what
//   failed) and "winerror" (the result code's text).
// - A script error is kept, not raised: an S024 "Script Error" record with
//   "scripttype", "code", "description", "src", "scriptline", "scriptpos"
//   and "scriptsrc", to which the creator adds "tag", "file" and "line".
//   Only the first error of a run is kept; later ones are logged.
// - A run ends at its time limit (the application parameter
//   "script_time_limit", seconds, 60 when unset or below 1) or when its
//   request is aborted: the engine asks QueryContinue, and the kept error
//   says why the script stopped.
// - AddRef answers 2 and Release 1: the creator owns the site.
//
// Threads: the request's own; the engine calls back from within Run.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"
#include "platform/com/active_script.h"

class GHttpRequest;
class GScriptRequest;

class GScriptSite : public IActiveScriptSite, public IActiveScriptSiteInterruptPoll {
 public:
  static constexpr int32_t kDefaultTimeLimitSeconds = 60;

  GScriptSite(const GStr& language, GHttpRequest& request);
  ~GScriptSite();
  GScriptSite(const GScriptSite&) = delete;
  GScriptSite& operator=(const GScriptSite&) = delete;

  // Creates the engine of the language, connects it and adds "Request"; a
  // site that has an engine resets it instead.
  void Init();
  // Parses `text` and runs it.
  void Run(const GStr& text);
  void Close();
  // The first script error of the last run; null when none.
  refptr<GErrMsg> GetError() const { return error_; }

  // IUnknown.
  HRESULT QueryInterface(const IID& iid, void** object) override;
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  // IActiveScriptSite.
  HRESULT GetLCID(LCID* lcid) override;
  HRESULT GetItemInfo(const char16_t* name, uint32_t mask, IUnknown** item, ITypeInfo** info) override;
  HRESULT GetDocVersionString(BSTR* version) override;
  HRESULT OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) override;
  HRESULT OnStateChange(SCRIPTSTATE state) override;
  HRESULT OnScriptError(IActiveScriptError* error) override;
  HRESULT OnEnterScript() override;
  HRESULT OnLeaveScript() override;

  // IActiveScriptSiteInterruptPoll: S_FALSE once the time limit has passed
  // or the request was aborted.
  HRESULT QueryContinue() override;

 private:
  [[noreturn]] void RaiseEngineError(const char* what, HRESULT result, bool with_winerror = true,
                                     bool with_errcode = false) const;
  // "script_time_limit", or the default when unset or below 1.
  int32_t TimeLimitSeconds() const;

  ComPtr<IActiveScript> script_;
  ComPtr<IActiveScriptParse> parse_;
  GScriptRequest* request_object_;
  GStr language_;
  refptr<GErrMsg> error_;
  GHttpRequest& request_;
  GStr stop_reason_;
  int32_t time_limit_seconds_ = kDefaultTimeLimitSeconds;
};
