/*
 * Answers ITypeLib and ITypeInfo queries from plain in-memory vectors of types, functions and
 * variables. TypeLibrary owns the TypeDescription objects, and these forward their reference
 * counting to it, so one count governs the lifetime of the whole graph. A builder adds types
 * through AddType, fills their vectors and then calls Seal, which sets the counts and inner
 * pointers the descriptors need. The attribute and descriptor getters hand out pointers into this
 * storage, not copies, so the vectors must not change after Seal.
 */
#include "platform/com/type_library_model.h"

#include "platform/com/name_case.h"
#include "platform/text/codepage.h"

namespace {

// Null gives an empty string, so a null entry in a caller's name list is compared as an empty name
// instead of being dereferenced.
std::string Utf8Of(const char16_t* text) {
  std::string narrow;
  if (text) platform::Utf16ToCodePage(text, platform::kCodePageUtf8, narrow);
  return narrow;
}

// The callers spell out Interface, so `this` is converted to that interface pointer before it is
// stored as void*; a caller casting back then gets the right vtable.
template <class Interface>
HRESULT Answer(Interface* self, const IID& iid, const IID& own, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == own) {
    self->AddRef();
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

TypeDescription::~TypeDescription() {
  // Vector growth copies a VARIANT bitwise, so clearing it in a destructor of TypeVariable would
  // free strings still in use. The owner clears each one here, once.
  for (TypeVariable& variable : variables) VariantClear(&variable.value);
}

HRESULT TypeDescription::QueryInterface(const IID& iid, void** object) {
  return Answer<ITypeInfo>(this, iid, IID_ITypeInfo, object);
}

uint32_t TypeDescription::AddRef() { return library_.AddRef(); }

// The last release can destroy the library and this object with it, so no member may be touched
// after the call.
uint32_t TypeDescription::Release() { return library_.Release(); }

HRESULT TypeDescription::GetTypeAttr(TYPEATTR** attributes) {
  if (!attributes) return E_INVALIDARG;
  *attributes = &attr;
  return S_OK;
}

HRESULT TypeDescription::GetFuncDesc(uint32_t index, FUNCDESC** description) {
  if (!description) return E_INVALIDARG;
  if (index >= functions.size()) return TYPE_E_ELEMENTNOTFOUND;
  *description = &functions[index].desc;
  return S_OK;
}

HRESULT TypeDescription::GetVarDesc(uint32_t index, VARDESC** description) {
  if (!description) return E_INVALIDARG;
  if (index >= variables.size()) return TYPE_E_ELEMENTNOTFOUND;
  *description = &variables[index].desc;
  return S_OK;
}

// Writes the member's own name, then its parameters' names, stopping at `most`. For a function
// with parameters left and right, `most` = 2 yields the function's name and left, with `count` 2.
// The caller frees the strings.
HRESULT TypeDescription::GetNames(MEMBERID member, BSTR* names, uint32_t most, uint32_t* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  const std::vector<std::string>* found = nullptr;
  // Declared outside the loops because `found` may point at it until the names are copied out.
  std::vector<std::string> single;
  for (const TypeFunction& function : functions) {
    if (function.desc.memid == member) {
      found = &function.names;
      break;
    }
  }
  if (!found) {
    for (const TypeVariable& variable : variables) {
      if (variable.desc.memid == member) {
        single.push_back(variable.name);
        found = &single;
        break;
      }
    }
  }
  if (!found) return TYPE_E_ELEMENTNOTFOUND;
  for (const std::string& name : *found) {
    if (*count == most) break;
    names[(*count)++] = Utf8ToBstr(name);
  }
  return S_OK;
}

HRESULT TypeDescription::GetDocumentation(MEMBERID member, BSTR* name, BSTR* doc, uint32_t* help_context,
                                          BSTR* help_file) {
  if (doc) *doc = nullptr;
  if (help_context) *help_context = 0;
  if (help_file) *help_file = nullptr;
  // DISPID_UNKNOWN asks for the type itself. The parameter `name` hides the field, hence
  // `this->name`.
  const std::string* found = member == DISPID_UNKNOWN ? &this->name : nullptr;
  for (const TypeFunction& function : functions) {
    // The `!found` test keeps the first match, functions before variables. front() relies on every
    // function having its own name at the head of `names`.
    if (!found && function.desc.memid == member) found = &function.names.front();
  }
  for (const TypeVariable& variable : variables) {
    if (!found && variable.desc.memid == member) found = &variable.name;
  }
  if (!found) return TYPE_E_ELEMENTNOTFOUND;
  if (name) *name = Utf8ToBstr(*found);
  return S_OK;
}

HRESULT TypeDescription::GetRefTypeOfImplType(uint32_t index, HREFTYPE* reference) {
  if (!reference) return E_INVALIDARG;
  if (index >= implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
  *reference = implemented[index];
  return S_OK;
}

HRESULT TypeDescription::GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (reference >= library_.GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
  return library_.GetTypeInfo(reference, info);
}

HRESULT TypeDescription::GetContainingTypeLib(ITypeLib** library, uint32_t* index) {
  if (!library) return E_INVALIDARG;
  // The pointer handed out carries its own reference, which the caller releases.
  library_.AddRef();
  *library = &library_;
  if (index) *index = index_;
  return S_OK;
}

// Looks up names[0] among the functions, then among the variables, and the remaining names among
// the parameters of the function found. A variable has no parameters, so further names then fail.
HRESULT TypeDescription::GetIDsOfNames(const char16_t* const* names, uint32_t count, MEMBERID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  const std::string wanted = Utf8Of(names[0]);
  const TypeFunction* function = nullptr;
  for (const TypeFunction& candidate : functions) {
    if (SameNameNoCase(candidate.names.front(), wanted)) {
      function = &candidate;
      break;
    }
  }
  HRESULT result = S_OK;
  if (function) {
    ids[0] = function->desc.memid;
  } else {
    ids[0] = DISPID_UNKNOWN;
    result = DISP_E_UNKNOWNNAME;
    for (const TypeVariable& variable : variables) {
      if (SameNameNoCase(variable.name, wanted)) {
        ids[0] = variable.desc.memid;
        result = S_OK;
        break;
      }
    }
  }
  // The further names are the member's parameters.
  for (uint32_t i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    const std::string parameter = Utf8Of(names[i]);
    for (size_t p = 1; function && p < function->names.size(); ++p) {
      // Position 0 holds the function's name, so parameter ids are p - 1. With names {Add, left,
      // right}, asking for right matches at p = 2 and gives id 1.
      if (SameNameNoCase(function->names[p], parameter)) ids[i] = static_cast<DISPID>(p - 1);
    }
    // The loop goes on after a miss, so the caller can see from the ids which names were unknown.
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

TypeDescription& TypeLibrary::AddType(const std::string& type_name, TYPEKIND kind, const GUID& guid) {
  // The size is read before the element is added, so it equals the new type's index. The
  // unique_ptr keeps the type's address fixed while `types_` grows, so the returned reference
  // stays valid.
  auto& type = types_.emplace_back(std::make_unique<TypeDescription>(*this, static_cast<uint32_t>(types_.size())));
  type->name = type_name;
  type->attr.typekind = kind;
  type->attr.guid = guid;
  type->attr.memidConstructor = DISPID_UNKNOWN;
  type->attr.memidDestructor = DISPID_UNKNOWN;
  return *type;
}

int TypeLibrary::FindType(const std::string& type_name) const {
  for (size_t i = 0; i < types_.size(); ++i) {
    if (SameNameNoCase(types_[i]->name, type_name)) return static_cast<int>(i);
  }
  return -1;
}

void TypeLibrary::Seal() {
  for (auto& type : types_) {
    type->attr.cFuncs = static_cast<uint16_t>(type->functions.size());
    type->attr.cVars = static_cast<uint16_t>(type->variables.size());
    type->attr.cImplTypes = static_cast<uint16_t>(type->implemented.size());
    type->attr.wMajorVerNum = attr.wMajorVerNum;
    type->attr.wMinorVerNum = attr.wMinorVerNum;
    for (TypeFunction& function : type->functions) {
      function.desc.cParams = static_cast<int16_t>(function.params.size());
      // These pointers lead into the vectors' own storage; a parameter or variable added later
      // could move it and leave them dangling.
      function.desc.lprgelemdescParam = function.params.empty() ? nullptr : function.params.data();
    }
    for (TypeVariable& variable : type->variables) {
      variable.desc.lpvarValue = variable.desc.varkind == VAR_CONST ? &variable.value : nullptr;
    }
  }
}

HRESULT TypeLibrary::QueryInterface(const IID& iid, void** object) {
  return Answer<ITypeLib>(this, iid, IID_ITypeLib, object);
}

HRESULT TypeLibrary::GetTypeInfo(uint32_t index, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (index >= types_.size()) return TYPE_E_ELEMENTNOTFOUND;
  types_[index]->AddRef();
  *info = types_[index].get();
  return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  for (uint32_t i = 0; i < types_.size(); ++i) {
    // Types without a GUID carry GUID_NULL, so a null query must not match the first of them.
    if (types_[i]->attr.guid == guid && guid != GUID_NULL) return GetTypeInfo(i, info);
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeLibrary::GetLibAttr(TLIBATTR** attributes) {
  if (!attributes) return E_INVALIDARG;
  *attributes = &attr;
  return S_OK;
}

HRESULT TypeLibrary::GetDocumentation(int32_t index, BSTR* name_out, BSTR* doc, uint32_t* help_context,
                                      BSTR* help_file) {
  if (doc) *doc = nullptr;
  if (help_context) *help_context = 0;
  if (help_file) *help_file = nullptr;
  // Index -1 stands for the library itself, and 0 upwards for its types.
  if (index < -1 || index >= static_cast<int32_t>(types_.size())) return TYPE_E_ELEMENTNOTFOUND;
  if (name_out) *name_out = Utf8ToBstr(index == -1 ? name : types_[index]->name);
  return S_OK;
}
