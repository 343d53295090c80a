/*
 * Joins C++ bodies to the members a type description lists. Bind looks up a member by name and
 * kind and stores its FUNCDESC with the body; Invoke finds that entry by DISPID and flags, puts
 * the caller's reversed arguments into declared order and type, and calls the body. Invoke takes
 * its parameter count, flags and types from the stored FUNCDESC, so that description must remain
 * valid as long as the table is used.
 */
#include "platform/com/dispatch_table.h"

#include "platform/com/name_case.h"
#include "platform/text/codepage.h"

namespace {

// Order of preference when the flags name several kinds: with DISPATCH_METHOD |
// DISPATCH_PROPERTYGET (3) a bound method wins over a property get.
constexpr int kKindOrder[] = {INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF};

// The type a body receives for a parameter: one pointer level is ours to
// take (arguments come by value), interfaces come as IDispatch, enums as long.
VARTYPE ArgumentType(ITypeInfo* info, const TYPEDESC* type) {
  if (type->vt == VT_PTR) type = type->lptdesc;
  // A safe array of strings gives 0x2000 | 8 = 0x2008.
  if (type->vt == VT_SAFEARRAY) return static_cast<VARTYPE>(VT_ARRAY | type->lptdesc->vt);
  if (type->vt != VT_USERDEFINED) return type->vt;
  ComPtr<ITypeInfo> referenced;
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetRefTypeInfo(type->hreftype, referenced.Receive())) ||
      FAILED(referenced->GetTypeAttr(&attributes))) {
    return VT_VARIANT;
  }
  VARTYPE vt = VT_VARIANT;
  if (attributes->typekind == TKIND_ENUM) vt = VT_I4;
  if (attributes->typekind == TKIND_INTERFACE || attributes->typekind == TKIND_DISPATCH) vt = VT_DISPATCH;
  // The alias is resolved against the type info that declares it, since its own type references
  // belong there, and before ReleaseTypeAttr, which ends the use of tdescAlias.
  if (attributes->typekind == TKIND_ALIAS) vt = ArgumentType(referenced.get(), &attributes->tdescAlias);
  referenced->ReleaseTypeAttr(attributes);
  return vt;
}

HRESULT Coerce(ITypeInfo* info, const ELEMDESC& param, const VARIANT& given, VARIANT& argument) {
  const VARTYPE type = ArgumentType(info, &param.tdesc);
  if (type & VT_ARRAY) {
    // Arrays aren't converted: the element type must match exactly, whether or not the array is
    // passed by reference.
    if ((given.vt & ~VT_BYREF) != type) return DISP_E_TYPEMISMATCH;
    return VariantCopy(&argument, &given);
  }
  return VariantChangeType(&argument, &given, 0, type);
}

}  // namespace

DispatchTable::DispatchTable(ITypeInfo* info) : info_(info) {}

bool DispatchTable::Bind(const char* name, INVOKEKIND kind, DispatchBody body) {
  TYPEATTR* attributes = nullptr;
  if (FAILED(info_->GetTypeAttr(&attributes))) return false;
  bool bound = false;
  for (uint32_t i = 0; i < attributes->cFuncs && !bound; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info_->GetFuncDesc(i, &function))) continue;
    BSTR function_name = nullptr;
    if (function->invkind == kind &&
        SUCCEEDED(info_->GetDocumentation(function->memid, &function_name, nullptr, nullptr, nullptr)) &&
        SameNameNoCase(BstrToSystemText(function_name), name)) {
      // The kind is part of the key because a property's get and put share one DISPID.
      entries_[{function->memid, kind}] = Entry{function, std::move(body)};
      bound = true;
    }
    SysFreeString(function_name);
  }
  info_->ReleaseTypeAttr(attributes);
  return bound;
}

HRESULT DispatchTable::GetIDsOfNames(const char16_t* const* names, uint32_t count, DISPID* ids) {
  return info_->GetIDsOfNames(names, count, ids);
}

const DispatchTable::Entry* DispatchTable::Find(DISPID member, uint16_t flags) const {
  for (int kind : kKindOrder) {
    if (!(flags & kind)) continue;
    const auto found = entries_.find({member, kind});
    if (found != entries_.end()) return &found->second;
  }
  return nullptr;
}

HRESULT DispatchTable::Invoke(void* self, DISPID member, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, uint32_t* arg_error) {
  if (!params) return E_INVALIDARG;
  const Entry* entry = Find(member, flags);
  if (!entry) return DISP_E_MEMBERNOTFOUND;
  const FUNCDESC& function = *entry->function;
  const bool put = function.invkind == INVOKE_PROPERTYPUT || function.invkind == INVOKE_PROPERTYPUTREF;
  // Just a property put may name an argument, and that name must be DISPID_PROPERTYPUT; a put
  // without names passes too.
  if (params->cNamedArgs > (put ? 1u : 0u) ||
      (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) {
    return DISP_E_NONAMEDARGS;
  }
  int inputs = function.cParams;
  // A trailing return value isn't an argument: three parameters with the last marked
  // PARAMFLAG_FRETVAL leave two inputs, and the body gets `out` for its result.
  if (inputs > 0 && (function.lprgelemdescParam[inputs - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) --inputs;
  const uint32_t given = params->cArgs;
  if (given > static_cast<uint32_t>(inputs)) return DISP_E_BADPARAMCOUNT;
  std::vector<VARIANT> arguments(static_cast<size_t>(inputs));
  for (VARIANT& argument : arguments) VariantInit(&argument);
  const auto clear = [&] {
    for (VARIANT& argument : arguments) VariantClear(&argument);
  };
  for (int i = 0; i < inputs; ++i) {
    const ELEMDESC& param = function.lprgelemdescParam[i];
    if (static_cast<uint32_t>(i) >= given) {
      if (!(param.paramdesc.wParamFlags & PARAMFLAG_FOPT)) {
        clear();
        return DISP_E_PARAMNOTOPTIONAL;
      }
      arguments[i].vt = VT_ERROR;
      arguments[i].scode = DISP_E_PARAMNOTFOUND;
      continue;
    }
    // With 3 arguments given, parameter 0 reads slot 2 and parameter 2 reads slot 0.
    const uint32_t slot = given - 1 - static_cast<uint32_t>(i);
    const VARIANT& source = params->rgvarg[slot];
    const bool omitted = source.vt == VT_ERROR && source.scode == DISP_E_PARAMNOTFOUND;
    const HRESULT coerced = omitted && (param.paramdesc.wParamFlags & PARAMFLAG_FOPT)
                                ? VariantCopy(&arguments[i], &source)
                                : Coerce(info_.get(), param, source, arguments[i]);
    if (FAILED(coerced)) {
      // Reports the index in rgvarg, not the parameter's position.
      if (arg_error) *arg_error = slot;
      clear();
      return coerced;
    }
  }
  VARIANT local;
  VariantInit(&local);
  // Lets the body write a result even when the caller passed none; the local one is cleared below.
  VARIANT& out = result ? *result : local;
  const HRESULT outcome = entry->body(self, arguments, out, exception);
  clear();
  VariantClear(&local);
  return outcome;
}
