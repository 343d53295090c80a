// kestro-reg: the registry editor of a Kestro machine (see registry_tool.h).
#include <clocale>
#include <cstdio>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/registry/product_policy.h"
#include "service/tools/kestro-reg/registry_tool.h"

int main(int argc, char** argv) {
  InstallCheckRaisers();
  InstallProductPolicy();
  setlocale(LC_ALL, "C");
  return RunRegistryTool(argc, argv, stdin, stdout, stderr);
}
