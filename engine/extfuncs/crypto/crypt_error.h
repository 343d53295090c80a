// The one error of a failed CryptoAPI call: W020 ("Error in CryptoAPI-function
// $func") with "func" naming the call as the error tables list it
// ("CryptGenKey", "CryptGetHashParam(HP_HASHVAL)", ...), "error" the text of
// the thread's last error ("%s (%d)") and the location "file:line" of the
// call, thrown as a GFatalExc.
#pragma once

#include <source_location>

[[noreturn]] void ThrowCryptoError(const char* function,
                                   const std::source_location& where = std::source_location::current());
