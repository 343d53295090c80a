// JScriptEngine: the Active Scripting engine of the languages "JScript" and
// "JavaScript", on Duktape (the ECMAScript built-ins and the host's named
// items; no files, processes, modules or other objects).
//
// - InitNew makes a fresh heap; SetScriptState(SCRIPTSTATE_INITIALIZED)
//   drops it and makes another (the named items are bound again).
// - ParseScriptText compiles the text; a syntax error is reported to the
//   site and answers SCRIPT_E_REPORTED. The code runs at once when the
//   engine is started, else when SetScriptState(SCRIPTSTATE_STARTED) comes.
// - On start each named item is asked of the site (GetItemInfo) and becomes
//   a global of its name (SCRIPTITEM_ISVISIBLE) whose members come from its
//   type information; with SCRIPTITEM_GLOBALMEMBERS its members are globals
//   too.
// - A run-time error is reported to the site and the call answers S_OK.
//   Codes are JScript's: syntax 0x800A03EA, undefined name 0x800A1391, no
//   such member 0x800A01B6, an uncaught throw 0x800A139E; an error thrown by
//   an automation call keeps the callee's EXCEPINFO. Lines count from the
//   starting line (0 for the text's first).
// - The site's IActiveScriptSiteInterruptPoll (when it has one) is asked
//   while the script runs; S_FALSE stops the script, reported as E_ABORT.
// - Each heap is capped (ScriptHeap); an allocation past the cap is an
//   error inside the script. Should Duktape fail fatally, the heap is
//   dropped and every later call answers E_UNEXPECTED.
//
// One engine serves one thread at a time.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/active_script.h"
#include "platform/jscript/script_error.h"

class ScriptHeap;

constexpr CLSID CLSID_JScript{0xF414C260, 0x6AC0, 0x11CF, {0xB6, 0xD1, 0x00, 0xAA, 0x00, 0xBB, 0xBB, 0x58}};
constexpr CLSID CLSID_JavaScript{0xF414C262, 0x6AC0, 0x11CF, {0xB6, 0xD1, 0x00, 0xAA, 0x00, 0xBB, 0xBB, 0x58}};

// JScript's own result codes, reported through IActiveScriptError.
constexpr SCODE kJScriptSyntaxError = Hr(0x800A03EAu);
constexpr SCODE kJScriptUndefined = Hr(0x800A1391u);
constexpr SCODE kJScriptNoSuchMember = Hr(0x800A01B6u);
constexpr SCODE kJScriptUncaught = Hr(0x800A139Eu);

class JScriptEngine : public IActiveScript, public IActiveScriptParse {
 public:
  explicit JScriptEngine(size_t memory_cap);
  JScriptEngine(const JScriptEngine&) = delete;
  JScriptEngine& operator=(const JScriptEngine&) = delete;

  // IUnknown (shared by both interfaces).
  HRESULT QueryInterface(const IID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // IActiveScript.
  HRESULT SetScriptSite(IActiveScriptSite* site) override;
  HRESULT GetScriptSite(const IID& iid, void** object) override;
  HRESULT SetScriptState(SCRIPTSTATE state) override;
  HRESULT GetScriptState(SCRIPTSTATE* state) override;
  HRESULT Close() override;
  HRESULT AddNamedItem(const char16_t* name, uint32_t flags) override;

  // IActiveScriptParse.
  HRESULT InitNew() override;
  HRESULT ParseScriptText(const char16_t* code, const char16_t* item_name, IUnknown* context,
                          const char16_t* delimiter, uint64_t source_context, uint32_t starting_line,
                          uint32_t flags, VARIANT* result, EXCEPINFO* exception) override;

  // Used by the run's steps (jscript_run.cpp).
  struct NamedItem {
    std::u16string name;
    uint32_t flags;
  };
  struct Block {
    std::u16string text;
    uint32_t starting_line;
  };

 private:
  ~JScriptEngine();
  HRESULT NewHeap();
  HRESULT BindItems();
  HRESULT RunPending();
  void Report(ScriptErrorFacts facts);
  void ChangeState(SCRIPTSTATE state);

  std::atomic<uint32_t> references_{1};
  size_t memory_cap_;
  SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
  ComPtr<IActiveScriptSite> site_;
  ComPtr<IActiveScriptSiteInterruptPoll> poll_;
  std::vector<NamedItem> items_;
  bool items_bound_ = false;
  // The parsed blocks waiting for the start, in order (their compiled code
  // waits in the heap's stash under the same index).
  std::vector<Block> pending_;
  std::unique_ptr<ScriptHeap> heap_;
};

// Registers the engine class under "JScript" and "JavaScript" (once per
// process; later calls do nothing). `memory_cap`: each heap's limit.
void RegisterJScriptEngine(size_t memory_cap);
