/*
 * Lets scripts use automation objects. PushDispatchWrapper makes a script object that owns a
 * reference to an IDispatch, and DefineMembersOn gives it, or another object such as the global
 * one, a function or accessor for its members. Behind them stands CallMember, which reads the
 * member id, the invoke kind and the wrapper from the running function's hidden properties and has
 * InvokeFromScript make the call. A failed call is thrown as an Error with the callee's facts
 * attached, which ScriptErrorInfoOf reads back for the engine's report.
 */
#include "platform/jscript/script_dispatch.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/jscript/script_values.h"

namespace {

// Hidden symbols keep these properties out of enumeration and apart from the ordinary string keys
// a script can write.
#define MEMBER_ID_KEY DUK_HIDDEN_SYMBOL("dispid")
#define MEMBER_KIND_KEY DUK_HIDDEN_SYMBOL("invkind")
#define MEMBER_TARGET_KEY DUK_HIDDEN_SYMBOL("target")
#define MEMBER_LIST_KEY DUK_HIDDEN_SYMBOL("members")
#define EXCEPTION_KEY DUK_HIDDEN_SYMBOL("excepinfo")

std::string Text(BSTR text) {
  // A null BSTR counts as an empty string. The length comes from SysStringLen, so an embedded null
  // character does not end the text early.
  return Utf16ToScriptText(std::u16string_view(text ? text : u"", SysStringLen(text)));
}

// Pushes an Error with `message` carrying `exception`.
void PushCalleeError(duk_context* context, const CalleeException& exception, const std::string& message) {
  // The message goes through "%s", so a percent sign in a callee's description is not read as a
  // format.
  duk_push_error_object_raw(context, DUK_ERR_ERROR, nullptr, 0, "%s", message.c_str());
  duk_push_object(context);
  duk_push_uint(context, exception.code_word);
  duk_put_prop_string(context, -2, "wCode");
  duk_push_int(context, exception.scode);
  duk_put_prop_string(context, -2, "scode");
  duk_push_lstring(context, exception.source.data(), exception.source.size());
  duk_put_prop_string(context, -2, "source");
  duk_push_lstring(context, exception.description.data(), exception.description.size());
  duk_put_prop_string(context, -2, "description");
  duk_put_prop_string(context, -2, EXCEPTION_KEY);
}

// Calls the member and pushes its result (0) or the error to throw (1).
// Every C++ object here is gone before the caller throws.
int InvokeFromScript(duk_context* context, IDispatch* dispatch, DISPID member, uint16_t flags, duk_idx_t count) {
  CalleeException failure;
  std::string message;
  bool type_error = false;
  {
    std::vector<VARIANT> args(static_cast<size_t>(count));
    // All slots are initialised before any conversion, because the clearing at the end covers
    // every slot, also those that a failed argument kept from being filled.
    for (VARIANT& arg : args) VariantInit(&arg);
    for (duk_idx_t i = 0; i < count && !type_error; ++i) {
      // DISPPARAMS wants the last argument first: of three, script argument 0 goes to args[2] and
      // argument 2 to args[0].
      if (!ScriptValueToVariant(context, i, args[static_cast<size_t>(count - 1 - i)])) {
        type_error = true;
        message = "argument " + std::to_string(i + 1) + " has no form an automation object takes";
      }
    }
    if (!type_error) {
      // A property put must name its value argument DISPID_PROPERTYPUT; the other calls name none.
      DISPID put = DISPID_PROPERTYPUT;
      DISPPARAMS params{args.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, static_cast<uint32_t>(count),
                        flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO exception{};
      uint32_t arg_error = 0;
      const HRESULT hr = dispatch->Invoke(member, IID_NULL, 0, flags, &params, &result, &exception, &arg_error);
      if (SUCCEEDED(hr)) {
        const bool pushed = PushVariant(context, result);
        VariantClear(&result);
        // Cleared here because of the return below. When the result could not be pushed, the
        // clearing at the end meets slots that are already VT_EMPTY and has nothing left to free.
        for (VARIANT& arg : args) VariantClear(&arg);
        if (pushed) return 0;
        type_error = true;
        message = "the automation object answered a value scripts cannot hold";
      } else if (hr == DISP_E_EXCEPTION) {
        // A callee may leave the strings to be filled in on request, so this runs before any field
        // is read.
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        failure.code_word = exception.wCode;
        failure.scode = exception.scode;
        failure.source = Text(exception.bstrSource);
        failure.description = Text(exception.bstrDescription);
        message = failure.description;
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
      } else {
        // The HRESULT itself becomes the code: 0x80020003 gives the message "automation call
        // failed (0x80020003)".
        failure.scode = hr;
        char text[64];
        std::snprintf(text, sizeof text, "automation call failed (0x%08X)", static_cast<uint32_t>(hr));
        message = text;
        failure.source = "JScript runtime error";
        failure.description = message;
      }
    }
    for (VARIANT& arg : args) VariantClear(&arg);
  }
  if (type_error) {
    // This error carries no callee facts, so when no script catches it ReadError goes by its class
    // and reports kJScriptNoSuchMember.
    duk_push_error_object_raw(context, DUK_ERR_TYPE_ERROR, nullptr, 0, "%s", message.c_str());
  } else {
    PushCalleeError(context, failure, message);
  }
  return 1;
}

duk_ret_t CallMember(duk_context* context) {
  // Counted before anything is pushed: the arguments are slots 0 to count - 1, and the five pops
  // below bring the stack back to just them.
  duk_idx_t count = duk_get_top(context);
  duk_push_current_function(context);
  duk_get_prop_string(context, -1, MEMBER_ID_KEY);
  const auto member = static_cast<DISPID>(duk_get_int(context, -1));
  duk_get_prop_string(context, -2, MEMBER_KIND_KEY);
  const auto flags = static_cast<uint16_t>(duk_get_uint(context, -1));
  duk_get_prop_string(context, -3, MEMBER_TARGET_KEY);
  duk_get_prop_string(context, -1, SCRIPT_DISPATCH_KEY);
  auto* dispatch = static_cast<IDispatch*>(duk_get_pointer(context, -1));
  duk_pop_n(context, 5);
  // The pointer is null once ReleaseWrapped has run on the wrapper; the script then gets a
  // TypeError.
  if (!dispatch) return DUK_RET_TYPE_ERROR;
  // Duktape hands accessors the property's key as well: a getter takes
  // nothing, a setter its value.
  if (flags == DISPATCH_PROPERTYGET) count = 0;
  if (flags == DISPATCH_PROPERTYPUT && count > 1) count = 1;
  // Starts as 1 so that both catch branches, which push an Error, end in the throw below. The
  // catches keep C++ exceptions from the call out of Duktape's own frames.
  int outcome = 1;
  try {
    outcome = InvokeFromScript(context, dispatch, member, flags, count);
  } catch (const std::exception& error) {
    duk_push_error_object_raw(context, DUK_ERR_ERROR, nullptr, 0, "automation call failed: %s", error.what());
  } catch (...) {
    duk_push_error_object_raw(context, DUK_ERR_ERROR, nullptr, 0, "automation call failed");
  }
  if (outcome != 0) return duk_throw(context);
  return 1;
}

duk_ret_t ReleaseWrapped(duk_context* context) {
  duk_get_prop_string(context, 0, SCRIPT_DISPATCH_KEY);
  auto* dispatch = static_cast<IDispatch*>(duk_get_pointer(context, -1));
  duk_pop(context);
  if (dispatch) {
    // The pointer is cleared before Release, so a second run of the finalizer finds nothing to
    // release.
    duk_push_pointer(context, nullptr);
    duk_put_prop_string(context, 0, SCRIPT_DISPATCH_KEY);
    dispatch->Release();
  }
  return 0;
}

// Pushes the function calling `member` with `flags` on the wrapper at `wrapper`.
void PushMemberFunction(duk_context* context, duk_idx_t wrapper, DISPID member, uint16_t flags) {
  duk_push_c_function(context, CallMember, DUK_VARARGS);
  duk_push_int(context, member);
  duk_put_prop_string(context, -2, MEMBER_ID_KEY);
  duk_push_uint(context, flags);
  duk_put_prop_string(context, -2, MEMBER_KIND_KEY);
  // The function holds the wrapper, not the bare pointer, so a function the script has kept also
  // keeps the object alive. The index must be absolute: -1 would here name the function just
  // pushed.
  duk_dup(context, wrapper);
  duk_put_prop_string(context, -2, MEMBER_TARGET_KEY);
}

}  // namespace

std::vector<ScriptMember> ListScriptMembers(ITypeInfo* info) {
  std::vector<ScriptMember> members;
  TYPEATTR* attributes = nullptr;
  if (!info || FAILED(info->GetTypeAttr(&attributes))) return members;
  for (uint32_t i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    BSTR name = nullptr;
    if (!(function->wFuncFlags & FUNCFLAG_FRESTRICTED) &&
        SUCCEEDED(info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr))) {
      // A property with a getter and a setter gives two entries of the same name, told apart by
      // their invkind.
      members.push_back({Text(name), function->memid, function->invkind});
    }
    SysFreeString(name);
    info->ReleaseFuncDesc(function);
  }
  info->ReleaseTypeAttr(attributes);
  return members;
}

void PushDispatchWrapper(duk_context* context, IDispatch* dispatch, const std::vector<ScriptMember>& members) {
  duk_push_object(context);
  const duk_idx_t wrapper = duk_get_top_index(context);
  dispatch->AddRef();
  duk_push_pointer(context, dispatch);
  duk_put_prop_string(context, wrapper, SCRIPT_DISPATCH_KEY);
  duk_push_c_function(context, ReleaseWrapped, 1);
  duk_set_finalizer(context, wrapper);
  // The member list, kept so that DefineMembersOn can repeat the definitions.
  duk_push_array(context);
  duk_uarridx_t index = 0;
  for (const ScriptMember& member : members) {
    duk_push_object(context);
    duk_push_lstring(context, member.name.data(), member.name.size());
    duk_put_prop_string(context, -2, "name");
    duk_push_int(context, member.id);
    duk_put_prop_string(context, -2, "id");
    duk_push_int(context, member.kind);
    duk_put_prop_string(context, -2, "kind");
    duk_put_prop_index(context, -2, index++);
  }
  duk_put_prop_string(context, wrapper, MEMBER_LIST_KEY);
  DefineMembersOn(context, wrapper, wrapper);
}

void DefineMembersOn(duk_context* context, duk_idx_t target, duk_idx_t wrapper) {
  // Made absolute because the pushes below would shift relative indexes, such as the -2 and -1
  // that Bind passes.
  target = duk_normalize_index(context, target);
  wrapper = duk_normalize_index(context, wrapper);
  duk_get_prop_string(context, wrapper, MEMBER_LIST_KEY);
  const duk_idx_t list = duk_get_top_index(context);
  const duk_size_t count = duk_get_length(context, list);
  for (duk_uarridx_t i = 0; i < count; ++i) {
    duk_get_prop_index(context, list, i);
    duk_get_prop_string(context, -1, "name");
    duk_get_prop_string(context, -2, "id");
    const auto member = static_cast<DISPID>(duk_get_int(context, -1));
    duk_get_prop_string(context, -3, "kind");
    const int kind = duk_get_int(context, -1);
    duk_pop_2(context);  // [entry name]
    if (kind == INVOKE_FUNC) {
      PushMemberFunction(context, wrapper, member, DISPATCH_METHOD);
      duk_put_prop(context, target);  // target[name] = function
    } else {
      // A property: its getter and setter, whichever the object has.
      const bool getter = kind == INVOKE_PROPERTYGET;
      PushMemberFunction(context, wrapper, member, getter ? DISPATCH_PROPERTYGET : DISPATCH_PROPERTYPUT);
      // Each definition sets one half of the accessor and leaves the other as it is, so the getter
      // and setter entries of a property add up. The property must be configurable, or the second
      // definition would be refused.
      duk_def_prop(context, target,
                   (getter ? DUK_DEFPROP_HAVE_GETTER : DUK_DEFPROP_HAVE_SETTER) | DUK_DEFPROP_SET_ENUMERABLE |
                       DUK_DEFPROP_SET_CONFIGURABLE);
    }
    duk_pop(context);  // entry
  }
  duk_pop(context);  // list
}

bool ScriptErrorInfoOf(duk_context* context, duk_idx_t index, CalleeException& out) {
  if (!duk_is_object(context, index)) return false;
  if (!duk_get_prop_string(context, index, EXCEPTION_KEY)) {
    // The lookup pushes undefined even when it finds nothing, so this path has a value to pop too.
    duk_pop(context);
    return false;
  }
  duk_get_prop_string(context, -1, "wCode");
  out.code_word = static_cast<uint16_t>(duk_get_uint(context, -1));
  // Each value read pushes the carrier object one slot further down, hence -1 to -4; the last pop
  // takes the four values and the carrier.
  duk_get_prop_string(context, -2, "scode");
  out.scode = static_cast<SCODE>(duk_get_int(context, -1));
  duk_get_prop_string(context, -3, "source");
  out.source = duk_get_string_default(context, -1, "");
  duk_get_prop_string(context, -4, "description");
  out.description = duk_get_string_default(context, -1, "");
  duk_pop_n(context, 5);
  return true;
}
