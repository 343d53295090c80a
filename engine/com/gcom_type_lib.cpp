/*
 * Fills a table of named constants from a type library's enumerations and has the application's
 * COM map give its interfaces their classes, which then read their own members. Constants sit in a
 * vector in the order first added, with a hash index from upper-case name to position; the two
 * must change together. Init holds the object's lock for its whole run and AddEnum takes it again,
 * so that lock has to be re-entrant.
 */
#include "engine/com/gcom_type_lib.h"

#include "engine/com/com_errors.h"
#include "engine/com/com_map.h"
#include "engine/com/com_variant.h"
#include "engine/foundation/codecs/guid.h"
#include "engine/foundation/text/ascii_case.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/model/zen_item.h"

namespace {

// The description at `index`; S017 when the library cannot give it.
ComPtr<ITypeInfo> TypeAt(ITypeLib* library, uint32_t index) {
  ComPtr<ITypeInfo> info;
  const HRESULT result = library->GetTypeInfo(index, info.Receive());
  if (FAILED(result)) RaiseComCallError("ITypeLib::GetTypeInfo", result);
  return info;
}

// Type descriptions that are neither enumerations nor interfaces, such as coclasses and aliases,
// are passed over by both passes of Init.
bool IsInterface(const TYPEATTR& attributes) {
  return attributes.typekind == TKIND_INTERFACE || attributes.typekind == TKIND_DISPATCH;
}

}  // namespace

GComTypeLib::GComTypeLib(const GStr& name) { name_ = name; }

void GComTypeLib::Init(ITypeLib* library, const char* library_name) {
  TraceScope trace("GComTypeLib::Init");
  Lock lock(*this);
  const uint32_t count = library->GetTypeInfoCount();
  TraceLine("Found %d typeinfos", static_cast<int>(count));
  ComMap& map = ApplicationComMap();
  for (uint32_t i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info = TypeAt(library, i);
    // The attributes belong to the description, so each successful GetTypeAttr needs its
    // ReleaseTypeAttr; after a failure there is nothing to release.
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) continue;  // contributes nothing
    if (attributes->typekind == TKIND_ENUM) {
      AddEnum(info.get(), attributes);
    } else if (IsInterface(*attributes)) {
      // The returned class is dropped on purpose: the call is made so that the map knows the class
      // before the second pass reads members that may refer to it.
      map.FindCOMClass(ClsidToString(attributes->guid).c_str());
    }
    info->ReleaseTypeAttr(attributes);
  }
  for (uint32_t i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info = TypeAt(library, i);
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) continue;
    if (IsInterface(*attributes)) {
      refptr<GComClass> klass = map.FindCOMClass(ClsidToString(attributes->guid).c_str());
      if (klass) klass->InitMethods(info.get(), attributes, library_name);
    }
    info->ReleaseTypeAttr(attributes);
  }
}

void GComTypeLib::AddEnum(ITypeInfo* info, TYPEATTR* attributes) {
  // Returning here also skips the inherited types below, so a restricted enumeration adds nothing
  // at all.
  if (attributes->wTypeFlags & TYPEFLAG_FRESTRICTED) return;
  {
    Lock lock(*this);
    for (uint32_t i = 0; i < attributes->cVars; ++i) {
      VARDESC* variable = nullptr;
      if (FAILED(info->GetVarDesc(i, &variable))) continue;
      // Starts as null so that SysFreeString below is valid even when the condition stops before
      // GetDocumentation; it ignores null.
      BSTR member_name = nullptr;
      if (!(variable->wVarFlags & VARFLAG_FRESTRICTED) && variable->varkind == VAR_CONST &&
          SUCCEEDED(info->GetDocumentation(variable->memid, &member_name, nullptr, nullptr, nullptr))) {
        GStr name = BstrToSystemText(member_name).c_str();
        name.MakeUpper();
        // lpvarValue is the union member in use only for VAR_CONST, which the condition above has
        // checked.
        const refptr<ZenItemData> value = variable->lpvarValue ? VariantToZenItemData(*variable->lpvarValue, false)
                                                               : nullptr;
        refptr<ZenItem> item = new ZenItem(value.get(), false);
        if (!constants_) constants_ = std::make_unique<std::vector<Constant>>();
        // The position is the size before the push: with two constants stored, a new name gets 2,
        // just where push_back puts it. A known name keeps its old position.
        const auto [found, added] = index_.emplace(name.str(), constants_->size());
        if (added) {
          constants_->push_back({name, item});
        } else {
          (*constants_)[found->second].value = item;  // the constant read last wins
        }
      }
      SysFreeString(member_name);
      info->ReleaseVarDesc(variable);
    }
  }
  // Inherited types come after the enumeration's own members, so an inherited constant of the same
  // name replaces the value just stored.
  for (uint32_t i = 0; i < attributes->cImplTypes; ++i) {
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> inherited;
    if (FAILED(info->GetRefTypeOfImplType(i, &reference)) ||
        FAILED(info->GetRefTypeInfo(reference, inherited.Receive()))) {
      continue;
    }
    TYPEATTR* inherited_attributes = nullptr;
    if (FAILED(inherited->GetTypeAttr(&inherited_attributes))) continue;
    AddEnum(inherited.get(), inherited_attributes);
    inherited->ReleaseTypeAttr(inherited_attributes);
  }
}

refptr<ZenItem> GComTypeLib::FindConstant(const char* name) {
  // Upper case as the index keeps it (GStr::MakeUpper).
  std::string key = name ? name : "";
  for (char& c : key) c = AsciiUpper(c);
  Lock lock(*this);
  if (!constants_) return nullptr;
  const auto found = index_.find(key);
  return found == index_.end() ? nullptr : (*constants_)[found->second].value;
}

void GComTypeLib::ListConstants(ZenItem& result, bool with_values) {
  result.SetLowerName(nullptr);
  // The result becomes a list before the early return, so a library without constants gives an
  // empty list.
  result.SetList();
  Lock lock(*this);
  if (!constants_) return;
  for (const Constant& constant : *constants_) {
    GStr text = constant.name;
    if (with_values) {
      text += " = ";
      // A constant without a value is listed as its name and " = " with nothing after it.
      if (constant.value->GetValue()) text += constant.value->GetString();
    }
    ZenItem entry(text.c_str());
    result.AddToList(&entry, nullptr, true);
  }
}

int GComTypeLib::ConstantCount() const {
  Lock lock(*this);
  return constants_ ? static_cast<int>(constants_->size()) : 0;
}

void GComTypeLib::Unload() {
  Lock lock(*this);
  // Vector and index are emptied under one lock; an index entry left behind would point past the
  // vector's end.
  if (constants_) constants_->clear();
  index_.clear();
}

GStr GComTypeLib::Display() const {
  return GStr::Format("%3d %s (type library with %d enums)\n", RefCount() - 1, name_.c_str(), ConstantCount());
}
