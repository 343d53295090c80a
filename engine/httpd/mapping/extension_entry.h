// What the web-server module serves: the engine, or in tests a small
// extension of their own. One per child process, started at the child's
// start and stopped at its exit, after its last request; in between, the
// module's worker threads run requests through ProcessRequest at once.
#pragma once

#include <memory>
#include <string>

#include "engine/core/ecb/extension_control_block.h"

class ExtensionEntry {
 public:
  virtual ~ExtensionEntry() = default;

  // Starts the instance `name` (its settings key). "" when it started; else
  // why not, for the server's error log. Requests are passed on either way:
  // an extension that did not start answers them itself.
  virtual std::string Start(const std::string& name) = 0;
  // Runs one request on the calling thread; the HSE status.
  virtual DWORD ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb) = 0;
  // Shuts the instance down; no request runs any more.
  virtual void Stop() = 0;
};
