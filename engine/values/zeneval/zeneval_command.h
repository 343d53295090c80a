// zeneval: evaluates expressions of the engine's language from the shell.
//
//   zeneval [-s name=expr]... [--strict] [--no-cache] 'expr'...
//
// The arguments run in order against one scope "var" (strict with
// --strict); --no-cache parses every text afresh instead of replaying the
// compiled texts of the parse cache (the output is the same either way, so
// the two can be compared): "-s name=expr" stores the value of expr as the variable name,
// and every other argument is evaluated and printed as
//   <text form> (<type>, precision <n>)
// The first error ends the run with exit status 1, printed as
//   <code>: <errmsg, or the error's message>
// followed by the error's debug text (the expression with the faulty span
// marked). Wrong usage gives status 2.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// `args`: what follows the program's name.
int RunZenEval(const std::vector<std::string>& args, FILE* out, FILE* err);
