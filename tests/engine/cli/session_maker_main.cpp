// session-maker INSTANCE: runs the engine of INSTANCE as `strovane-cli run`
// does and makes sessions through its session manager, one per line of its
// input: it prints "session <id>" once Create has returned, and for every
// second session sets its scope variable "mark" to "kept-<id>", has a forced
// collection write it and prints "stored <id>". It never shuts the engine
// down by itself: the test kills it in the middle of its loop.
#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/cli/cli_engine.h"
#include "engine/cli/cli_request.h"
#include "engine/core/session/session_manager.h"
#include "engine/foundation/registry/product_policy.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: session-maker INSTANCE\n");
    return 2;
  }
  InstallProductPolicy();
  setlocale(LC_ALL, "C");
  CliEngine engine(argv[1], CliEngine::Role::kServes);
  if (!engine.Start(stderr)) return 1;
  ScopedCliRequest request;
  SessionManager* manager = SessionManager::Of(engine.Global());
  if (manager == nullptr) return 1;
  std::string line;
  for (int made = 0; std::getline(std::cin, line); ++made) {
    refptr<GSession> session = manager->Create(nullptr, 0, GStr("127.0.0.1"));
    printf("session %s\n", session->GetId().c_str());
    fflush(stdout);
    if (made % 2 != 0) continue;
    ZenItem mark(("kept-" + session->GetId()).c_str());
    session->Scope().SetVariable("mark", &mark, false);
    manager->GC(false, true);
    printf("stored %s\n", session->GetId().c_str());
    fflush(stdout);
  }
  return 0;
}
