// The in-memory type library behind ITypeLib and ITypeInfo: what the text
// reader (type_library.h) builds, and what built-in classes build in code.
//
// A library owns its types; a type's HREFTYPE is its index in the library.
// The type informations count their references on the library, so a type
// information keeps its library alive. Built once, then read-only: any
// number of threads read it at once.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/type_info.h"

struct TypeFunction {
  FUNCDESC desc{};
  std::vector<std::string> names;  // the function's, then its parameters'
  std::vector<ELEMDESC> params;
};

struct TypeVariable {
  VARDESC desc{};
  std::string name;
  VARIANT value{};  // of VAR_CONST
};

class TypeLibrary;

class TypeDescription final : public ITypeInfo {
 public:
  TypeDescription(TypeLibrary& library, uint32_t index) : library_(library), index_(index) {}
  ~TypeDescription() override;

  std::string name;
  TYPEATTR attr{};  // counts are set by TypeLibrary::Seal
  std::vector<TypeFunction> functions;
  std::vector<TypeVariable> variables;
  std::vector<HREFTYPE> implemented;
  std::string prog_id;  // of a coclass
  // Owns the TYPEDESC nodes the descriptions point into (stable addresses).
  TYPEDESC* NewTypeNode() { return &type_nodes_.emplace_back(); }

  HRESULT QueryInterface(const IID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetTypeAttr(TYPEATTR** attributes) override;
  void ReleaseTypeAttr(TYPEATTR*) override {}
  HRESULT GetFuncDesc(uint32_t index, FUNCDESC** description) override;
  void ReleaseFuncDesc(FUNCDESC*) override {}
  HRESULT GetVarDesc(uint32_t index, VARDESC** description) override;
  void ReleaseVarDesc(VARDESC*) override {}
  HRESULT GetNames(MEMBERID member, BSTR* names, uint32_t most, uint32_t* count) override;
  HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* doc, uint32_t* help_context, BSTR* help_file) override;
  HRESULT GetRefTypeOfImplType(uint32_t index, HREFTYPE* reference) override;
  HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override;
  HRESULT GetContainingTypeLib(ITypeLib** library, uint32_t* index) override;
  HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, MEMBERID* ids) override;

 private:
  TypeLibrary& library_;
  uint32_t index_;
  std::deque<TYPEDESC> type_nodes_;
};

class TypeLibrary final : public RefCounted<ITypeLib> {
 public:
  std::string name;
  TLIBATTR attr{};

  TypeDescription& AddType(const std::string& type_name, TYPEKIND kind, const GUID& guid);
  // The index of the type of that name (without regard to case), -1 when none.
  int FindType(const std::string& type_name) const;
  TypeDescription& Type(uint32_t index) { return *types_[index]; }
  // Sets the counts of every type's attributes; call once all is added.
  void Seal();

  HRESULT QueryInterface(const IID& iid, void** object) override;
  uint32_t GetTypeInfoCount() override { return static_cast<uint32_t>(types_.size()); }
  HRESULT GetTypeInfo(uint32_t index, ITypeInfo** info) override;
  HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** info) override;
  HRESULT GetLibAttr(TLIBATTR** attributes) override;
  void ReleaseTLibAttr(TLIBATTR*) override {}
  HRESULT GetDocumentation(int32_t index, BSTR* name, BSTR* doc, uint32_t* help_context, BSTR* help_file) override;

 private:
  std::vector<std::unique_ptr<TypeDescription>> types_;
};
