/*
 * Serves the facts of one script error through the COM error interface and cuts the failing line
 * out of a source text. The getters only read facts_, so they can be called in any order and
 * repeatedly. LineOfText stands apart from the class.
 */
#include "platform/jscript/script_error.h"

namespace {

// Passing the length keeps zero characters inside the text.
BSTR Copy(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size())); }

}  // namespace

HRESULT ScriptError::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IActiveScriptError) {
    // The reference added here belongs to the caller, who must release it.
    AddRef();
    *object = static_cast<IActiveScriptError*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ScriptError::GetExceptionInfo(EXCEPINFO* info) {
  if (!info) return E_POINTER;
  *info = EXCEPINFO{};
  info->wCode = facts_.code_word;
  info->scode = facts_.scode;
  info->bstrSource = Copy(facts_.source);
  info->bstrDescription = Copy(facts_.description);
  return S_OK;
}

HRESULT ScriptError::GetSourcePosition(uint32_t* context, uint32_t* line, int32_t* position) {
  // Each output is optional, so a null pointer is skipped rather than refused.
  if (context) *context = 0;
  if (line) *line = facts_.line;
  if (position) *position = 0;
  return S_OK;
}

HRESULT ScriptError::GetSourceLineText(BSTR* line) {
  if (!line) return E_POINTER;
  *line = Copy(facts_.line_text);
  return S_OK;
}

std::u16string LineOfText(std::u16string_view text, uint32_t line) {
  size_t start = 0;
  for (uint32_t i = 0; i < line; ++i) {
    const size_t end = text.find(u'\n', start);
    // The text has fewer lines than asked for, so the answer is empty.
    if (end == std::u16string_view::npos) return {};
    start = end + 1;
  }
  size_t end = text.find(u'\n', start);
  if (end == std::u16string_view::npos) end = text.size();
  if (end > start && text[end - 1] == u'\r') --end;
  return std::u16string(text.substr(start, end - start));
}
