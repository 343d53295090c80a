// The module's part of a child process: the product's registry files given
// to the platform, the extension it serves, started at the child's start for
// the configured instance, and the thread that completes asynchronous
// writes. At the child's exit, after its last request, the completion thread
// ends first (running what is queued), then the extension is stopped.
#pragma once

#include <memory>
#include <string>

#include "engine/httpd/mapping/completion_thread.h"
#include "engine/httpd/mapping/extension_entry.h"
#include "engine/httpd/mapping/once_per_text.h"
#include "engine/httpd/module/httpd_api.h"

class ServedChild {
 public:
  // child_init.
  static void Start(apr_pool_t* child_pool, server_rec* server);
  // The child's state; null before Start and after the exit.
  static ServedChild* Current();

  // Null when starting it failed with an exception: requests are refused
  // with 503.
  ExtensionEntry* extension() const { return extension_.get(); }
  CompletionThread& completions() { return *completions_; }
  // The extension reports itself unhealthy with `text` (Windows-1252):
  // logged once per text.
  void ReportUnhealthy(const char* text);

 private:
  ServedChild(server_rec* server, std::unique_ptr<ExtensionEntry> extension);
  static apr_status_t Stop(void*);

  server_rec* server_;
  std::unique_ptr<ExtensionEntry> extension_;
  std::unique_ptr<CompletionThread> completions_;
  OncePerText reported_;
};
