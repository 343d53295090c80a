// The Active Scripting interfaces: a script engine (IActiveScript and
// IActiveScriptParse), the host's site it reports to (IActiveScriptSite),
// the error it reports (IActiveScriptError), and the host's answer to
// "may the script go on?" (IActiveScriptSiteInterruptPoll).
//
// A host creates an engine by its language's ProgID (CoCreateInstance), sets
// its site, calls InitNew, adds its named items, parses script text and sets
// the engine to SCRIPTSTATE_STARTED, which runs the parsed code. Script
// errors go to the site's OnScriptError; the engine's calls then answer
// SCRIPT_E_REPORTED (a parse) or S_OK (a run). Lines count from 0.
// Engines and sites are used by one thread at a time.
#pragma once

#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"

constexpr IID IID_IActiveScript{0xBB1A2AE1, 0xA4F9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
constexpr IID IID_IActiveScriptParse{0xBB1A2AE2, 0xA4F9, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
constexpr IID IID_IActiveScriptSite{0xDB01A1E3, 0xA42B, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
constexpr IID IID_IActiveScriptError{0xEAE1BA61, 0xA4ED, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
constexpr IID IID_IActiveScriptSiteInterruptPoll{
    0x539698A0, 0xCDCA, 0x11CF, {0xA5, 0xEB, 0x00, 0xAA, 0x00, 0x47, 0xA0, 0x63}};

// The engine reported the error to its site already.
constexpr HRESULT SCRIPT_E_REPORTED = Hr(0x80020101u);
// The engine was stopped by its host (IActiveScriptSiteInterruptPoll).
constexpr HRESULT E_ABORT = Hr(0x80004004u);

enum SCRIPTSTATE : int32_t {
  SCRIPTSTATE_UNINITIALIZED = 0,
  SCRIPTSTATE_STARTED = 1,
  SCRIPTSTATE_CONNECTED = 2,
  SCRIPTSTATE_DISCONNECTED = 3,
  SCRIPTSTATE_CLOSED = 4,
  SCRIPTSTATE_INITIALIZED = 5,
};

// AddNamedItem flags.
constexpr uint32_t SCRIPTITEM_ISVISIBLE = 0x02;
constexpr uint32_t SCRIPTITEM_GLOBALMEMBERS = 0x40;
// GetItemInfo's mask.
constexpr uint32_t SCRIPTINFO_IUNKNOWN = 1;
constexpr uint32_t SCRIPTINFO_ITYPEINFO = 2;

class IActiveScriptError : public IUnknown {
 public:
  virtual HRESULT GetExceptionInfo(EXCEPINFO* info) = 0;
  virtual HRESULT GetSourcePosition(uint32_t* context, uint32_t* line, int32_t* position) = 0;
  virtual HRESULT GetSourceLineText(BSTR* line) = 0;
};

class IActiveScriptSite : public IUnknown {
 public:
  virtual HRESULT GetLCID(LCID* lcid) = 0;
  virtual HRESULT GetItemInfo(const char16_t* name, uint32_t mask, IUnknown** item, ITypeInfo** info) = 0;
  virtual HRESULT GetDocVersionString(BSTR* version) = 0;
  virtual HRESULT OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) = 0;
  virtual HRESULT OnStateChange(SCRIPTSTATE state) = 0;
  virtual HRESULT OnScriptError(IActiveScriptError* error) = 0;
  virtual HRESULT OnEnterScript() = 0;
  virtual HRESULT OnLeaveScript() = 0;
};

// Asked now and then while a script runs: S_OK lets it go on, S_FALSE
// stops it (the engine then reports an error to the site).
class IActiveScriptSiteInterruptPoll : public IUnknown {
 public:
  virtual HRESULT QueryContinue() = 0;
};

class IActiveScript : public IUnknown {
 public:
  virtual HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
  virtual HRESULT GetScriptSite(const IID& iid, void** object) = 0;
  virtual HRESULT SetScriptState(SCRIPTSTATE state) = 0;
  virtual HRESULT GetScriptState(SCRIPTSTATE* state) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT AddNamedItem(const char16_t* name, uint32_t flags) = 0;
};

class IActiveScriptParse : public IUnknown {
 public:
  virtual HRESULT InitNew() = 0;
  // `item_name`, `context`, `delimiter`, `result` and `exception` may be
  // null; lines of errors count from `starting_line`.
  virtual HRESULT ParseScriptText(const char16_t* code, const char16_t* item_name, IUnknown* context,
                                  const char16_t* delimiter, uint64_t source_context, uint32_t starting_line,
                                  uint32_t flags, VARIANT* result, EXCEPINFO* exception) = 0;
};
