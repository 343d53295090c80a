// Automation objects in scripts: a wrapper object per IDispatch, whose
// members (from the object's type information) are script functions that
// call Invoke, and accessor properties for its property getters and setters.
//
// A call converts its arguments with script_values.h; one that has no
// VARIANT form is a TypeError. DISP_E_EXCEPTION becomes an Error whose
// message is the EXCEPINFO's description and which carries the EXCEPINFO
// (ScriptErrorInfoOf reads it back), so a script may catch it and, when it
// does not, the engine reports the callee's own code and source. Any other
// failure is an Error carrying the HRESULT.
#pragma once

#include <string>
#include <vector>

#include "duktape.h"
#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"

struct ScriptMember {
  std::string name;  // Duktape's text
  DISPID id;
  INVOKEKIND kind;
};

// The members `info` describes (restricted ones left out). C++ work only:
// call it before entering Duktape.
std::vector<ScriptMember> ListScriptMembers(ITypeInfo* info);

// Pushes the wrapper of `dispatch` (a reference is taken and released when
// the wrapper is collected) with `members` defined on it.
void PushDispatchWrapper(duk_context* context, IDispatch* dispatch, const std::vector<ScriptMember>& members);
// Defines on the object at `target` the members of the wrapper at `wrapper`
// (the same functions, calling the same object).
void DefineMembersOn(duk_context* context, duk_idx_t target, duk_idx_t wrapper);

// What an Error made from DISP_E_EXCEPTION carries; false for other values.
struct CalleeException {
  uint16_t code_word = 0;
  SCODE scode = 0;
  std::string source;
  std::string description;
};
bool ScriptErrorInfoOf(duk_context* context, duk_idx_t index, CalleeException& out);
