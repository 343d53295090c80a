// The member table of a class: reading it from type information, finding a
// member for an access, and listing it.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include <strings.h>

#include "engine/com/com_errors.h"
#include "engine/com/com_map.h"
#include "engine/com/com_variant.h"
#include "engine/com/gcom_class.h"
#include "engine/foundation/codecs/guid.h"
#include "engine/foundation/text/ascii_case.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/values/model/zen_item.h"
#include "platform/text/codepage.h"

namespace {

// Makes the keys of members_, so adding and finding must both go through it. A null name becomes
// the empty key.
std::string LowerName(const char* name) {
  std::string lower = name ? name : "";
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

GStr Narrow(BSTR text) { return GStr(BstrToSystemText(text).c_str()); }

// With 3 real parameters and 1 optional, counts 2 and 3 fit. An optional_count of -1 marks an open
// end: with 2 real parameters the first range is empty (3 to 2), and the last clause accepts each
// count from 1 up.
bool Fits(const GComMethod& method, int32_t mask, int count) {
  if (mask != 0 && !(mask & method.invoke_kind)) return false;
  const int real = method.RealParamCount();
  return count == -1 || (count >= real - method.optional_count && count <= real) ||
         (method.optional_count == -1 && count >= real - 1);
}

// A getter that takes arguments, or a setter that takes more than its value, is no accessor here,
// so ListMethods shows it among the methods.
bool IsAccessor(const GComMethod& method) {
  const int real = method.RealParamCount();
  return (method.invoke_kind == kInvokePropertyGet && real == 0) ||
         ((method.invoke_kind == kInvokePropertyPut || method.invoke_kind == kInvokePropertyPutRef) && real == 1);
}

void AppendText(ZenItem& list, const GStr& text, const char* name) {
  ZenItem entry(text.c_str());
  list.AddToList(&entry, name, true);
}

GStr ParamText(const GComParam& param) {
  GStr text = ComParamTypeName(&param);
  const uint16_t flags = param.flags & (PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FOPT);
  if (flags) {
    // The separator starts as the opening bracket and turns into a comma after the first word, so
    // in and optional together give "[in,optional]". Without any of the three flags no brackets
    // are written.
    const char* separator = "[";
    for (const auto& [bit, word] : {std::pair{PARAMFLAG_FIN, "in"}, {PARAMFLAG_FOUT, "out"}, {PARAMFLAG_FOPT, "optional"}}) {
      if (!(flags & bit)) continue;
      text += separator;
      text += word;
      separator = ",";
    }
    text += "]";
  }
  return text + " " + param.name;
}

// "type name( type[in,optional] a, long b )"; "..." stands for the array of
// a variadic method's further arguments.
GStr Signature(const GComMethod& method) {
  // A parameter flagged as the return value supplies the type in front and is left out of the list
  // below.
  const GComParam& shown = method.result_index >= 0 ? method.params[method.result_index] : method.result;
  GStr text = ComParamTypeName(&shown) + " " + method.name + "(";
  // AddFunctionMember sets param_count to 0 for a variadic method, so the number of described
  // parameters has to come from params itself.
  const int described = method.IsVariadic() ? static_cast<int>(method.params.size()) : method.param_count;
  std::vector<int> listed;
  for (int i = 0; i < described; ++i) {
    if (i != method.result_index) listed.push_back(i);
  }
  if (method.IsVariadic() && listed.size() <= 1) return text + "...)";
  if (listed.empty()) return text + ")";
  for (size_t k = 0; k < listed.size(); ++k) {
    text += k == 0 ? " " : ", ";
    // The last listed parameter of a variadic method is the array itself, so with parameters a and
    // b the list shows a and then "...".
    text += method.IsVariadic() && k + 1 == listed.size() ? GStr("...") : ParamText(method.params[listed[k]]);
  }
  return text + " )";
}

}  // namespace

void GComClass::InitMethods(IDispatch* object) {
  TraceScope trace("GComClass::InitMethods", [this] { return GStr::Format("progid='%s'", prog_id_.c_str()); });
  Lock lock(*this);
  if (guarded_.methods_initialised) return;
  // Set before anything is read, so an object without usable type information is not asked again;
  // names missing from the table then go to PrepDispatch.
  guarded_.methods_initialised = true;
  uint32_t count = 0;
  if (FAILED(object->GetTypeInfoCount(&count))) count = 0;
  if (count != 1) {
    TraceLine("GetTypeInfoCount returned %d", static_cast<int>(count));
    // The flag is a guarded field: leaving without renewing the copies would make the next check
    // report corruption.
    Backup();
    return;
  }
  ComPtr<ITypeInfo> info;
  TYPEATTR* attributes = nullptr;
  if (SUCCEEDED(object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.Receive())) && info &&
      SUCCEEDED(info->GetTypeAttr(&attributes))) {
    InitMethods(info.get(), attributes, nullptr);
    info->ReleaseTypeAttr(attributes);
  }
  Backup();
}

void GComClass::ReadInterfaceName(const char* library_name) {
  GRegKey key(HKEY_CLASSES_ROOT, ("Interface\\" + name_.str()).c_str());
  // Without a registry entry the interface name stays empty and no alias is made.
  if (!key.IsOpen()) return;
  interface_name_ = key.GetString("", "IUnknown");
  TraceLine("Interface name is '%s'", interface_name_.c_str());
  if (strncasecmp(interface_name_.c_str(), "Msxml", 5) == 0 || strncasecmp(interface_name_.c_str(), "IXML", 4) == 0) {
    guarded_.msxml = true;
  }
  // The copies must be current before the map is called, since the map checks a class in full when
  // it hands it out.
  Backup();
  if (library_name) {
    ApplicationComMap().RegisterCOMAlias(GStr::Format("%s::%s", library_name, interface_name_.c_str()), this);
  }
}

void GComClass::InitMethods(ITypeInfo* info, TYPEATTR* attributes, const char* library_name) {
  TraceScope trace("GComClass::InitMethods", [this] { return GStr::Format("progid='%s'", prog_id_.c_str()); });
  Lock lock(*this);  // held for the whole walk: readers wait for a complete table
  // True only for the outermost interface. The recursive calls for inherited interfaces find the
  // name set, so the class keeps the identifier of the interface it was made for.
  if (name_.IsEmpty()) {
    name_ = ClsidToString(attributes->guid);
    ReadInterfaceName(library_name);
  }
  if (!type_lib_) {
    ComPtr<ITypeLib> library;
    if (SUCCEEDED(info->GetContainingTypeLib(library.Receive(), nullptr)) && library) {
      Backup();
      type_lib_ = ApplicationComMap().FindCOMLibrary(library.get(), nullptr);
    }
  }
  // Only the members are skipped; the name and the library found above stay, so constants can
  // still be looked up.
  if (attributes->wTypeFlags & TYPEFLAG_FRESTRICTED) {
    TraceLine("Interface is flagged as 'restricted'. Ignoring funcs");
    Backup();
    return;
  }
  for (uint32_t i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    if (!(function->wFuncFlags & FUNCFLAG_FRESTRICTED)) AddFunctionMember(info, function);
    info->ReleaseFuncDesc(function);
  }
  AddVariableMembers(info, attributes);
  // Inherited members are added after the interface's own. FindMethod returns the first entry that
  // fits, so an interface's own member wins over an inherited one with the same name, kind and
  // argument count.
  for (uint32_t i = 0; i < attributes->cImplTypes; ++i) {
    TraceLine("Referencing inherited interface #%d", static_cast<int>(i));
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> inherited;
    TYPEATTR* inherited_attributes = nullptr;
    if (FAILED(info->GetRefTypeOfImplType(i, &reference)) ||
        FAILED(info->GetRefTypeInfo(reference, inherited.Receive())) ||
        FAILED(inherited->GetTypeAttr(&inherited_attributes))) {
      // Whichever call failed, no attributes are held at this point, so there is nothing to
      // release.
      continue;
    }
    if (!(inherited_attributes->wTypeFlags & TYPEFLAG_FRESTRICTED)) {
      InitMethods(inherited.get(), inherited_attributes, nullptr);
    }
    inherited->ReleaseTypeAttr(inherited_attributes);
  }
  Backup();
}

void GComClass::AddFunctionMember(ITypeInfo* info, FUNCDESC* function) {
  const int params = function->cParams;
  // GetNames puts the member's own name in slot 0 and the parameters after it, hence one slot more
  // than there are parameters. Slots it does not fill stay null.
  std::vector<BSTR> names(static_cast<size_t>(params) + 1, nullptr);
  uint32_t named = 0;
  info->GetNames(function->memid, names.data(), static_cast<uint32_t>(names.size()), &named);
  refptr<GComMethod> method = new GComMethod(named > 0 ? Narrow(names[0]).c_str() : "");
  method->invoke_kind = function->invkind;
  method->dispid = function->memid;
  method->param_count = static_cast<int16_t>(params);
  method->params.resize(static_cast<size_t>(params));
  int last_mandatory = -1;
  bool variadic = false;
  // The extra round, with i equal to params, describes the result through the same code and leaves
  // before the tests that apply to parameters alone.
  for (int i = 0; i <= params; ++i) {
    const ELEMDESC& description = i == params ? function->elemdescFunc : function->lprgelemdescParam[i];
    GComParam& param = i == params ? method->result : method->params[i];
    // Parameter i has its name in slot i + 1. If only 2 names came back, parameter 0 gets names[1]
    // and parameter 1 an empty name; the result's slot lies past the end, so it stays unnamed.
    param.name = static_cast<uint32_t>(i + 1) < named ? Narrow(names[i + 1]) : GStr();
    param.depth = 0;
    param.flags = description.paramdesc.wParamFlags;
    ResolveType(info, &description.tdesc, param);
    if (i == params) break;
    if (param.flags & PARAMFLAG_FRETVAL) method->result_index = static_cast<int16_t>(i);
    if (!(param.flags & PARAMFLAG_FOPT)) last_mandatory = i;
    // A pointer to a SAFEARRAY of VARIANTs: ResolveType counts one level for the pointer and one
    // for the array, which makes depth 2.
    if (param.depth == 2 && param.type == (VT_ARRAY | VT_VARIANT)) variadic = true;
  }
  // Only the optional parameters at the end count: with 4 parameters of which the last two are
  // optional, last_mandatory is 1 and the result is 4 - 1 - 1 = 2.
  method->optional_count = static_cast<int16_t>(std::max<int>(function->cParamsOpt, params - last_mandatory - 1));
  if (variadic) {
    // Fits reads -1 as an open end. The params entries are kept, because Signature still lists
    // them.
    method->optional_count = -1;
    method->param_count = 0;
  }
  // The names belong to the caller of GetNames; freeing a null BSTR does nothing.
  for (BSTR name : names) SysFreeString(name);
  // The member takes its own copy only when its fields are complete, because lookups check it as
  // soon as it is in the table.
  method->Backup();
  AddMember(method);
}

void GComClass::AddVariableMembers(ITypeInfo* info, TYPEATTR* attributes) {
  for (uint32_t i = 0; i < attributes->cVars; ++i) {
    VARDESC* variable = nullptr;
    if (FAILED(info->GetVarDesc(i, &variable))) continue;
    BSTR name = nullptr;
    // Only variables reached through IDispatch become members. Constants are of another kind and
    // are found through the type library.
    if (variable->varkind == VAR_DISPATCH && !(variable->wVarFlags & VARFLAG_FRESTRICTED) &&
        SUCCEEDED(info->GetDocumentation(variable->memid, &name, nullptr, nullptr, nullptr))) {
      const GStr text = Narrow(name);
      refptr<GComMethod> getter = new GComMethod(text.c_str());
      getter->invoke_kind = kInvokePropertyGet;
      getter->dispid = variable->memid;
      getter->result.name = text;
      getter->result.flags = variable->elemdescVar.paramdesc.wParamFlags;
      ResolveType(info, &variable->elemdescVar.tdesc, getter->result);
      getter->Backup();
      AddMember(getter);
      // A writable variable gives two members with the same name and dispid, told apart by
      // invoke_kind; a read-only one gives just the getter.
      if (!(variable->wVarFlags & VARFLAG_FREADONLY)) {
        refptr<GComMethod> setter = new GComMethod(text.c_str());
        setter->invoke_kind = kInvokePropertyPut;
        setter->dispid = variable->memid;
        setter->param_count = 1;
        setter->params.resize(1);
        setter->params[0].name = text;
        setter->params[0].flags = variable->elemdescVar.paramdesc.wParamFlags;
        ResolveType(info, &variable->elemdescVar.tdesc, setter->params[0]);
        setter->Backup();
        AddMember(setter);
      }
    }
    SysFreeString(name);
    info->ReleaseVarDesc(variable);
  }
}

void GComClass::AddMember(refptr<GComMethod> method) {
  Lock lock(*this);
  // A later member with DISPID_VALUE replaces an earlier one as the default.
  if (method->dispid == DISPID_VALUE) default_member_ = method;
  // The raw pointer has to be taken before the next line moves the reference into members_, which
  // then keeps the member alive for both containers.
  member_order_.push_back(method.get());
  members_[LowerName(method->name.c_str())].push_back(std::move(method));
  Backup();
}

void GComClass::ResolveType(ITypeInfo* info, const TYPEDESC* description, GComParam& param) {
  // Each pointer level adds to the depth until the real type is reached: a pointer to a pointer to
  // VT_I4 ends as VT_I4 with depth 2.
  while (description->vt == VT_PTR) {
    ++param.depth;
    description = description->lptdesc;
  }
  param.type = description->vt;
  if (description->vt == VT_SAFEARRAY) {
    ++param.depth;
    // An array of strings becomes VT_BSTR | VT_ARRAY, one level deeper. The element type is taken
    // as it stands, without resolving a user-defined one.
    param.type = static_cast<VARTYPE>(description->lptdesc->vt | VT_ARRAY);
  } else if (description->vt == VT_USERDEFINED) {
    ComPtr<ITypeInfo> referenced;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetRefTypeInfo(description->hreftype, referenced.Receive())) ||
        FAILED(referenced->GetTypeAttr(&attributes))) {
      return;  // missing type information: the type stays user-defined
    }
    // Enumerations, interfaces and aliases are resolved; other kinds, such as records and
    // coclasses, keep VT_USERDEFINED.
    if (attributes->typekind == TKIND_ENUM) {
      param.type = kVarTypeEnum;
    } else if (attributes->typekind == TKIND_INTERFACE || attributes->typekind == TKIND_DISPATCH) {
      param.type = VT_DISPATCH;
      // An interface that mentions itself is linked directly, without going through the map.
      if (referenced.get() == info) {
        param.klass = this;
      } else {
        // Looking up the other class can read its members, and these may refer back to this class
        // while its own walk is unfinished. The map would then check this class, so the copies
        // must match what has been added so far.
        Backup();
        param.klass = ApplicationComMap().FindCOMClass(ClsidToString(attributes->guid).c_str(), referenced.get(),
                                                       attributes);
      }
    } else if (attributes->typekind == TKIND_ALIAS) {
      // The alias is resolved against the type information that declares it, as its references are
      // relative to that. Depth carries on: a pointer to an alias of a pointer to long ends at
      // depth 2.
      ResolveType(referenced.get(), &attributes->tdescAlias, param);
    }
    referenced->ReleaseTypeAttr(attributes);
  }
}

refptr<GComMethod> GComClass::FindMethod(IDispatch* object, const char* name, int32_t mask, int count) {
  const std::string key = LowerName(name);
  {
    Lock lock(*this);
    const auto found = members_.find(key);
    if (found != members_.end()) {
      for (const refptr<GComMethod>& method : found->second) {
        method->CheckSanity();
        if (Fits(*method, mask, count)) return method;
      }
      // A name in the table is settled by the table: if all its entries misfit, the object is not
      // asked.
      return nullptr;
    }
  }
  // Called after the mutex is released, so a slow object does not hold up other threads' lookups.
  return PrepDispatch(object, name);
}

refptr<GComMethod> GComClass::PrepDispatch(IDispatch* object, const char* name) {
  TraceScope trace("GComClass::PrepDispatch", [name] { return GStr::Format("name='%s'", name); });
  std::u16string wide;
  platform::CodePageToUtf16(name, platform::kSystemCodePage, wide);
  const char16_t* names[1] = {wide.c_str()};
  DISPID dispid = DISPID_UNKNOWN;
  const HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &dispid);
  // An unknown name is an ordinary answer, so it is told apart before other failures raise.
  if (result == DISP_E_UNKNOWNNAME) return nullptr;
  if (FAILED(result)) RaiseComCallError("GetIDsOfNames", result);
  TraceLine("Found dispatch ID %d", dispid);
  refptr<GComMethod> method = new GComMethod(name);
  method->dispid = dispid;
  // This kind tells FindKept not to keep the member, and the -1 below leaves the number of
  // arguments open, as nothing is known about the parameters.
  method->invoke_kind = kInvokeByName;
  method->optional_count = -1;
  method->Backup();
  return method;
}

void GComClass::ListMethods(ZenItem& result, bool verbose) {
  result.SetLowerName(nullptr);
  result.SetList();
  Lock lock(*this);
  std::vector<std::pair<GStr, GStr>> signatures;  // by name, in the order first met
  for (const GComMethod* method : member_order_) {
    method->CheckSanity();
    if (IsAccessor(*method)) continue;
    if (!verbose) {
      // The short list has one entry per member, so a name with several entries appears several
      // times.
      AppendText(result, method->name, nullptr);
      continue;
    }
    const auto earlier = std::find_if(signatures.begin(), signatures.end(),
                                      [&](const auto& entry) { return entry.first == method->name; });
    if (earlier != signatures.end()) {
      // The entry keeps the place of the first member of that name but shows the signature of the
      // last. Hence the list is written only after the walk.
      earlier->second = Signature(*method);  // a later entry of the name replaces it
    } else {
      signatures.emplace_back(method->name, Signature(*method));
    }
  }
  for (const auto& [name, signature] : signatures) AppendText(result, signature, name.c_str());
}

void GComClass::ListProperties(ZenItem& result, bool verbose) {
  result.SetLowerName(nullptr);
  result.SetList();
  Lock lock(*this);
  for (const GComMethod* method : member_order_) {
    method->CheckSanity();
    const int kind = method->invoke_kind;
    // Members are listed one by one, so a property that can be read and written appears twice,
    // once for its getter and once for its setter.
    if (kind != kInvokePropertyGet && kind != kInvokePropertyPut && kind != kInvokePropertyPutRef) continue;
    if (!verbose) {
      // The short list also names accessors with further arguments; the verbose branches below
      // leave these out.
      AppendText(result, method->name, nullptr);
    } else if (kind != kInvokePropertyGet && method->RealParamCount() == 1) {
      AppendText(result, method->name + " = " + ComParamTypeName(&method->params[0]), nullptr);
    } else if (kind == kInvokePropertyGet && method->RealParamCount() == 0) {
      // A copy, so that lowering the depth leaves the table and its checksum alone. A getter that
      // returns its value through a pointer to long, at depth 1, is shown as plain "long".
      GComParam shown = method->result_index >= 0 ? method->params[method->result_index] : method->result;
      if (method->result_index >= 0 && shown.depth > 0) --shown.depth;  // the value, not its pointer
      AppendText(result, ComParamTypeName(&shown) + " " + method->name, nullptr);
    }
  }
}
