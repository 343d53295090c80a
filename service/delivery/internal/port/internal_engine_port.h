// What the service and its module of internal URLs hand each other. The
// module (kestro-internal.so, beside the program) carries the Strovane engine
// and the libraries it needs, so a service without internal URLs never
// loads them. The module has its own copies of the lower layers (strings,
// registry store, logs), so only this header's types cross: standard strings,
// plain functions and the one interface below, never an exception.
#pragma once

#include <string>

inline constexpr char kInternalEngineModule[] = "kestro-internal.so";
inline constexpr char kInternalEngineEntry[] = "kestro_start_internal_engine";

// The engine's answer to one delivered file.
struct GInternalAnswer {
  int status = 0;  // 0 when the engine sent no header
  std::string status_text;
  std::string content_type;
  std::string body;
};

// The engine the module started; deleting it shuts the engine down.
class GInternalEnginePort {
 public:
  virtual ~GInternalEnginePort() = default;

  // Runs one file through the engine as a POST of `body` to `path` (the
  // URL's path and the file information query), with `credentials` (the
  // Base64 "user:password", or null) and the file's `content_type`. False
  // with `failure` set when the engine failed in a way that stops the service.
  virtual bool Deliver(const std::string& path, const std::string& body, const char* credentials,
                       const char* content_type, GInternalAnswer& answer, std::string& failure) = 0;
};

struct GInternalEngineStart {
  const char* application;  // its settings key below "SOFTWARE\Tuvik Software\Strovane"
  const char* user_agent;   // "Kestro/<version>"
  // Called when the engine asks the process to end in order (the operator's
  // "exit" on its restart page), with `context`.
  void (*request_exit)(void* context);
  void* context;
};

// The module's entry: starts the engine on the calling thread, which runs its
// requests from then on. Null with `failure` set when it did not start.
using StartInternalEngineEntry = GInternalEnginePort* (*)(const GInternalEngineStart& start, std::string& failure);
