// The Windows texts of the error codes this system produces or passes on.
//
// Messages name failed calls by Win32 (and WinINet) codes; operators know
// those texts, so the codes keep their Windows wording here. The tables cover
// the codes the platform layer produces (see last_error.h), the socket codes,
// the cryptographic provider's NTE codes (crypto/wincrypt.h) and the WinINet
// range 12001-12175 of the FTP and HTTP senders.
#pragma once

#include <cstdint>

namespace platform {

// The system text of a Win32, socket or NTE error code, or of an HRESULT
// (one of FACILITY_WIN32, 0x8007xxxx, reads as its Win32 code), without a
// line break; null when the table does not know the code.
const char* Win32ErrorText(uint32_t code);

// The text of a WinINet code (12001-12175); null for other codes.
const char* WinInetErrorText(uint32_t code);

}  // namespace platform
