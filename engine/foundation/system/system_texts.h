// The text of an error code. It never fails: an unknown code still becomes text.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

// "%s (%d)": the Windows text of a Win32, socket or WinINet code (the C
// library's text for codes no table knows) and the code, on one line. For
// WinINet's extended error (12003) the server's last reply on this thread
// follows on the next line.
GStr GetErrorText(uint32_t code);
// GetErrorText of the calling thread's last error.
GStr GetLastErrorText();
