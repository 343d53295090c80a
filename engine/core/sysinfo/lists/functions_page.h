// The system-information page of the registered functions ("/funcs"):
// every overload of the installed function registry with its signature and
// run statistics, sorted by the "sort" option ("n" when none).
#pragma once

#include <string_view>

#include "engine/values/host/function_registry.h"

class GHttpRequest;

// Sort letters: 'n' signature (A to Z); 'r' requests, 'o' runs, 'h' cache
// hit ratio, 'z' total, 's' slowest, 'a' average, 'f' fastest (smallest
// first); 'k' kernel, 'u' user, 'w' database wait (largest first). An
// upper-case letter lists the other way round.
void ShowFunctionsPage(GHttpRequest& request, std::string_view rest);

// Below 0 when `a` is listed before `b` under `sort`.
int CompareOverloads(const RegisteredOverload& a, const RegisteredOverload& b, const char* sort);
