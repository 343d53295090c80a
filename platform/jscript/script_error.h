// ScriptError: what the engine hands its site's OnScriptError, an
// IActiveScriptError holding one error: its EXCEPINFO fields, the line
// (from 0), the position (always 0: Duktape gives no column) and the text
// of that line.
#pragma once

#include <string>

#include "platform/com/active_script.h"

struct ScriptErrorFacts {
  uint16_t code_word = 0;
  SCODE scode = 0;
  std::u16string source;
  std::u16string description;
  uint32_t line = 0;
  std::u16string line_text;
};

class ScriptError : public RefCounted<IActiveScriptError> {
 public:
  explicit ScriptError(ScriptErrorFacts facts) : facts_(std::move(facts)) {}

  HRESULT QueryInterface(const IID& iid, void** object) override;
  // Fresh BSTRs the caller frees; no deferred fill-in.
  HRESULT GetExceptionInfo(EXCEPINFO* info) override;
  HRESULT GetSourcePosition(uint32_t* context, uint32_t* line, int32_t* position) override;
  HRESULT GetSourceLineText(BSTR* line) override;

 private:
  ScriptErrorFacts facts_;
};

// Line `line` (from 0) of `text`, without its line break.
std::u16string LineOfText(std::u16string_view text, uint32_t line);
