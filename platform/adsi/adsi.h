// Active Directory Service Interfaces: ADsGetObject and ADsOpenObject, and the
// directory objects they give (IADs, IADsClass), with ADSI's names, public
// identifiers and argument lists.
//
// One provider exists: "LDAP:", over OpenLDAP's libldap. Paths read
//   LDAP://[server[:port]/]<dn>               an entry ("/" in the DN written "\/")
//   LDAP://[server[:port]/]rootDSE            the server's root entry
//   LDAP://server[:port]                      the server's default naming context
//   LDAP://[server[:port]/]schema/<class>     an object class of the schema
// Without a server, libldap's defaults (ldap.conf) name it; the port is 389
// unless given. Provider names are case-sensitive, as on Windows: "ldap://" is
// MK_E_SYNTAX. The providers that exist only on Windows (WinNT:, GC:, NDS:,
// NWCOMPAT:, IIS:, ADs:) answer E_NOTIMPL; both failures leave error
// information (error_info.h) that names the provider.
//
// Binding is a simple bind with the user (a DN, or any name the server maps)
// and password given to ADsOpenObject, or anonymous; ADsGetObject binds
// anonymously. Each operation (opening, GetInfo, SetInfo) connects, binds and
// disconnects again, so an object never holds a connection that went stale.
// A DN from a path is parsed (E_ADS_BAD_PATHNAME when it is none) and sent
// only as the base of a one-entry search or the target of a change: no path
// ever becomes part of a search filter.
//
// Failures of the server are HRESULTs of the Win32 directory codes: no such
// entry 0x80072030, server down or unreachable 0x8007203A, wrong password
// 0x8007052E, no right E_ACCESSDENIED; others as libldap_hresult.h maps them.
#pragma once

#include "platform/com/dispatch.h"

constexpr IID IID_IADs{0xFD8256D0, 0xFD15, 0x11CE, {0xAB, 0xC4, 0x02, 0x60, 0x8C, 0x9E, 0x75, 0x53}};
constexpr IID IID_IADsClass{0xC8F93DD0, 0x4AE0, 0x11CF, {0x9E, 0x73, 0x00, 0xAA, 0x00, 0x4A, 0x56, 0x91}};
constexpr GUID LIBID_ActiveDs{0x97D25DB0, 0x0363, 0x11CF, {0xAB, 0xC4, 0x02, 0x60, 0x8C, 0x9E, 0x75, 0x53}};

constexpr HRESULT E_ADS_BAD_PATHNAME = Hr(0x80005000u);
constexpr HRESULT E_ADS_UNKNOWN_OBJECT = Hr(0x80005004u);
constexpr HRESULT E_ADS_PROPERTY_NOT_SUPPORTED = Hr(0x80005006u);
constexpr HRESULT E_ADS_BAD_PARAMETER = Hr(0x80005008u);
constexpr HRESULT E_ADS_CANT_CONVERT_DATATYPE = Hr(0x8000500Cu);
constexpr HRESULT E_ADS_PROPERTY_NOT_FOUND = Hr(0x8000500Du);
constexpr HRESULT MK_E_SYNTAX = Hr(0x800401E4u);

// PutEx's control codes.
enum ADS_PROPERTY_OPERATION_ENUM : int32_t {
  ADS_PROPERTY_CLEAR = 1,   // removes the property
  ADS_PROPERTY_UPDATE = 2,  // replaces its values
  ADS_PROPERTY_APPEND = 3,  // adds values
  ADS_PROPERTY_DELETE = 4,  // removes the values given
};

// A directory object. The property cache holds the entry's attributes (user
// and operational ones) as GetInfo last read them; opening the object reads
// them once. Get gives a text as VT_BSTR (UTF-8 on the wire) and a value
// that is not UTF-8 text as a byte array (VT_ARRAY|VT_UI1); several values
// come as VT_ARRAY|VT_VARIANT, which GetEx gives always. A property the
// cache lacks is E_ADS_PROPERTY_NOT_FOUND. Put and PutEx change the cache
// and note the change; SetInfo sends every noted change in one modification
// (atomic on the server) and forgets them when it succeeds. Values put are
// texts, numbers, booleans ("TRUE"/"FALSE"), byte arrays, or arrays of
// these; anything else is E_ADS_CANT_CONVERT_DATATYPE.
class IADs : public IDispatch {
 public:
  // The entry's relative name ("cn=alice"); the class's name for a class.
  virtual HRESULT get_Name(BSTR* name) = 0;
  // The entry's structural object class; "Class" for a class.
  virtual HRESULT get_Class(BSTR* name) = 0;
  // The entry's entryUUID as 32 hexadecimal digits.
  virtual HRESULT get_GUID(BSTR* guid) = 0;
  virtual HRESULT get_ADsPath(BSTR* path) = 0;
  virtual HRESULT get_Parent(BSTR* path) = 0;
  // The path of the entry's class object ("LDAP://server/schema/<class>").
  virtual HRESULT get_Schema(BSTR* path) = 0;
  virtual HRESULT GetInfo() = 0;
  virtual HRESULT SetInfo() = 0;
  virtual HRESULT Get(BSTR name, VARIANT* value) = 0;
  virtual HRESULT Put(BSTR name, VARIANT value) = 0;
  virtual HRESULT GetEx(BSTR name, VARIANT* values) = 0;
  virtual HRESULT PutEx(int32_t control, BSTR name, VARIANT values) = 0;
};

// An object class of the server's schema (read from its subschema entry).
// Its property cache holds the definition under the names of a class in
// Active Directory's schema: lDAPDisplayName, governsID, description,
// subClassOf, mustContain, mayContain, objectClassCategory (1 structural,
// 2 abstract, 3 auxiliary). The schema is not changed through it: SetInfo
// answers E_ACCESSDENIED; GUID and Schema answer E_ADS_PROPERTY_NOT_SUPPORTED.
class IADsClass : public IADs {
 public:
  // The identifier of the interface objects of the class answer: the
  // provider's objects are all IADs.
  virtual HRESULT get_PrimaryInterface(BSTR* iid) = 0;
  // The attributes the class and its superclasses require, and those they
  // allow: VT_ARRAY|VT_VARIANT of names.
  virtual HRESULT get_MandatoryProperties(VARIANT* names) = 0;
  virtual HRESULT get_OptionalProperties(VARIANT* names) = 0;
};

// Opens the object of `path` for `iid` (IID_IADs, IID_IADsClass for a class,
// IID_IDispatch, IID_IUnknown), bound anonymously.
HRESULT ADsGetObject(const char16_t* path, const IID& iid, void** object);
// The same, bound as `user` with `password` (null or empty user: anonymous);
// `reserved` is not used.
HRESULT ADsOpenObject(const char16_t* path, const char16_t* user, const char16_t* password, uint32_t reserved,
                      const IID& iid, void** object);

// The provider's type library ("ActiveDs" 1.0): registered once per process
// under the bare file name "activeds.tlb", so that LoadTypeLib finds it by
// that name and HKEY_CLASSES_ROOT shows its interfaces.
void RegisterAdsiTypeLibrary();
