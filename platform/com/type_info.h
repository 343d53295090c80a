// ITypeInfo and ITypeLib: the type information of interfaces, enumerations
// and libraries, with the descriptions they hand out (TYPEATTR, FUNCDESC,
// VARDESC, ELEMDESC, TYPEDESC, TLIBATTR).
//
// Descriptions stay owned by the type information: the Release* calls hand
// them back. A TYPEDESC is VT_PTR (lptdesc: the pointed-to type),
// VT_SAFEARRAY (lptdesc: the element type), VT_USERDEFINED (hreftype: ask
// GetRefTypeInfo) or a plain VARTYPE.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class ITypeLib;

constexpr IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_ITypeLib{0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

using HREFTYPE = uint32_t;

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};
enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

constexpr uint16_t TYPEFLAG_FDUAL = 0x40;
constexpr uint16_t TYPEFLAG_FRESTRICTED = 0x200;
constexpr uint16_t FUNCFLAG_FRESTRICTED = 0x1;
constexpr uint16_t VARFLAG_FREADONLY = 0x1;
constexpr uint16_t VARFLAG_FRESTRICTED = 0x80;
constexpr uint16_t PARAMFLAG_NONE = 0;
constexpr uint16_t PARAMFLAG_FIN = 0x1;
constexpr uint16_t PARAMFLAG_FOUT = 0x2;
constexpr uint16_t PARAMFLAG_FRETVAL = 0x8;
constexpr uint16_t PARAMFLAG_FOPT = 0x10;

struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
};

struct PARAMDESC {
  void* pparamdescex;
  uint16_t wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  uint32_t cbSizeInstance;
  TYPEKIND typekind;
  uint16_t cFuncs;
  uint16_t cVars;
  uint16_t cImplTypes;
  uint16_t cbSizeVft;
  uint16_t cbAlignment;
  uint16_t wTypeFlags;
  uint16_t wMajorVerNum;
  uint16_t wMinorVerNum;
  TYPEDESC tdescAlias;  // the aliased type of TKIND_ALIAS
};

struct FUNCDESC {
  MEMBERID memid;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  int16_t cParams;
  int16_t cParamsOpt;
  ELEMDESC* lprgelemdescParam;
  ELEMDESC elemdescFunc;
  uint16_t wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  VARIANT* lpvarValue;  // the value of VAR_CONST
  ELEMDESC elemdescVar;
  uint16_t wVarFlags;
  VARKIND varkind;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  uint16_t wMajorVerNum;
  uint16_t wMinorVerNum;
  uint16_t wLibFlags;
};

class ITypeInfo : public IUnknown {
 public:
  virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attributes) = 0;
  virtual HRESULT GetFuncDesc(uint32_t index, FUNCDESC** description) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* description) = 0;
  virtual HRESULT GetVarDesc(uint32_t index, VARDESC** description) = 0;
  virtual void ReleaseVarDesc(VARDESC* description) = 0;
  // The member's name, then its parameters' names, up to `most` of them.
  virtual HRESULT GetNames(MEMBERID member, BSTR* names, uint32_t most, uint32_t* count) = 0;
  // The name of a member, or of the type itself for DISPID_UNKNOWN (-1).
  virtual HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* doc, uint32_t* help_context,
                                   BSTR* help_file) = 0;
  virtual HRESULT GetRefTypeOfImplType(uint32_t index, HREFTYPE* reference) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** library, uint32_t* index) = 0;
  virtual HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, MEMBERID* ids) = 0;
};

class ITypeLib : public IUnknown {
 public:
  virtual uint32_t GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(uint32_t index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** attributes) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attributes) = 0;
  // The library's name for index -1, else the name of its index-th type.
  virtual HRESULT GetDocumentation(int32_t index, BSTR* name, BSTR* doc, uint32_t* help_context,
                                   BSTR* help_file) = 0;
};
