/*
 * Brings up one engine for a command: the constructor installs the host layers, creates the global
 * object and attaches the calling thread, Start initialises it, and the destructor shuts it down.
 */
#include "engine/cli/cli_engine.h"

#include "engine/cli/cli_request.h"
#include "engine/host/host_layers.h"
#include "platform/text/codepage.h"

bool ParseCliInstance(const std::vector<std::string>& args, std::string& instance) {
  instance.clear();
  if (args.empty()) return true;
  if (args.size() != 2 || args[0] != "--instance" || args[1].empty()) return false;
  instance = args[1];
  return true;
}

CliEngine::CliEngine(const std::string& instance, Role role) {
  InstallEngineHostLayers();
  const std::string name = platform::Utf8ToCp1252(instance);
  // An empty instance goes in as null, not as an empty name.
  global_ = std::make_unique<GGlobal>(true, instance.empty() ? nullptr : name.c_str());
  global_->SetServesInstance(role == Role::kServes);
  global_->AttachThread();  // the start-up's request belongs to this thread's state
}

CliEngine::~CliEngine() { global_->Shutdown(); }

bool CliEngine::Start(FILE* err) {
  ScopedCliRequest request;
  if (global_->Init()) return true;
  fprintf(err, "%s\n", platform::Cp1252ToUtf8(global_->GetStartFailure().view()).c_str());
  return false;
}
