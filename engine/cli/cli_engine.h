// The engine of an instance as a host makes it: the layers every host
// installs (engine/host/host_layers.h), the application object made on the
// calling thread (strict settings, "run as", the start line, the data file).
// It shuts down when the object goes (GGlobal::Shutdown first).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/global/gglobal.h"

// Takes "[--instance NAME]" from `args` into `instance` (UTF-8; empty when
// not given); false for anything else.
bool ParseCliInstance(const std::vector<std::string>& args, std::string& instance);

class CliEngine {
 public:
  // kServes takes the instance over from a live engine of it (and hands it
  // on to a newer one); kBeside runs beside a live engine, which it leaves
  // alone.
  enum class Role { kServes, kBeside };

  CliEngine(const std::string& instance, Role role);
  ~CliEngine();
  CliEngine(const CliEngine&) = delete;
  CliEngine& operator=(const CliEngine&) = delete;

  // Starts the engine: true, or false with the reason said once on `err`
  // (the report with its stack goes to the error log).
  bool Start(FILE* err);
  GGlobal& Global() { return *global_; }

 private:
  std::unique_ptr<GGlobal> global_;
};
