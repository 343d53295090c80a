// The one error of a failed CryptoAPI call: W020 ("Error in CryptoAPI-function
// $func") with "func" naming the call as the error tables list it
// ("CryptGenKey", "CryptGetHashParam(HP_HASHVAL)", ...), "error" the text of
// the thread's last error ("%s (%d)") and the location "file:line" of the
// call, thrown as a GFatalExc.
#pragma once

// The call's file and line come from the compiler's builtins, which gcc and
// clang both offer as default arguments (std::source_location is not
// usable with every clang and C++ library pair we build with).
[[noreturn]] void ThrowCryptoError(const char* function, const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE());
