/*
 * Maps a libldap result code to an HRESULT with one switch, in which related LDAP codes share a
 * Win32 code and only LDAP_SUCCESS gives a success value.
 */
#include "platform/adsi/ldap_hresult.h"

#include <ldap.h>

namespace adsi {
namespace {

// Sets the failure bit and facility 7, leaving the low 16 bits for the code, which must fit there:
// 8240 is 0x2030 and becomes 0x80072030.
constexpr HRESULT FromWin32(uint32_t code) { return Hr(0x80070000u | code); }

constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr uint32_t kLogonFailure = 1326;
constexpr uint32_t kDsNoAttributeOrValue = 8202;
constexpr uint32_t kDsInvalidAttributeSyntax = 8203;
constexpr uint32_t kDsAttributeOrValueExists = 8205;
constexpr uint32_t kDsObjClassViolation = 8212;
constexpr uint32_t kDsOperationsError = 8224;
constexpr uint32_t kDsTimelimitExceeded = 8226;
constexpr uint32_t kDsConstraintViolation = 8239;
constexpr uint32_t kDsNoSuchObject = 8240;
constexpr uint32_t kDsInvalidDnSyntax = 8242;
constexpr uint32_t kDsBusy = 8206;
constexpr uint32_t kDsUnwillingToPerform = 8245;
constexpr uint32_t kDsServerDown = 8250;

}  // namespace

HRESULT LdapResultToHresult(int code) {
  switch (code) {
    case LDAP_SUCCESS: return S_OK;
    case LDAP_NO_SUCH_OBJECT: return FromWin32(kDsNoSuchObject);
    case LDAP_INVALID_DN_SYNTAX: return FromWin32(kDsInvalidDnSyntax);
    case LDAP_INVALID_CREDENTIALS: return FromWin32(kLogonFailure);
    // These say that the identity or its way of binding is not enough, and are kept apart from
    // wrong credentials, which give the logon failure above.
    case LDAP_INSUFFICIENT_ACCESS:
    case LDAP_INAPPROPRIATE_AUTH:
    case LDAP_STRONG_AUTH_REQUIRED: return FromWin32(kAccessDenied);
    case LDAP_NO_SUCH_ATTRIBUTE: return FromWin32(kDsNoAttributeOrValue);
    case LDAP_INVALID_SYNTAX:
    case LDAP_UNDEFINED_TYPE: return FromWin32(kDsInvalidAttributeSyntax);
    case LDAP_TYPE_OR_VALUE_EXISTS: return FromWin32(kDsAttributeOrValueExists);
    case LDAP_OBJECT_CLASS_VIOLATION: return FromWin32(kDsObjClassViolation);
    case LDAP_CONSTRAINT_VIOLATION: return FromWin32(kDsConstraintViolation);
    // The first comes from the server, the second from libldap when its own wait runs out; callers
    // see one timeout code for both.
    case LDAP_TIMELIMIT_EXCEEDED:
    case LDAP_TIMEOUT: return FromWin32(kDsTimelimitExceeded);
    case LDAP_BUSY:
    case LDAP_UNAVAILABLE: return FromWin32(kDsBusy);
    case LDAP_UNWILLING_TO_PERFORM: return FromWin32(kDsUnwillingToPerform);
    // Both are raised by libldap itself when the server cannot be reached or the connection is
    // lost.
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR: return FromWin32(kDsServerDown);
    case LDAP_NO_MEMORY: return FromWin32(kNotEnoughMemory);
    default: return FromWin32(kDsOperationsError);
  }
}

}  // namespace adsi
