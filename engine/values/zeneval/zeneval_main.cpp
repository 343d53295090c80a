// zeneval: the expression language from the shell (see zeneval_command.h).
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/values/zeneval/zeneval_command.h"

int main(int argc, char** argv) {
  setlocale(LC_ALL, "C");
  return RunZenEval(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
