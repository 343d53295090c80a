// LDAP result codes as the HRESULTs ADSI gives for them: the Win32
// directory-service codes (FACILITY_WIN32) where one fits, else the general
// "operations error".
#pragma once

#include "platform/com/com_types.h"

namespace adsi {

HRESULT LdapResultToHresult(int code);

}  // namespace adsi
