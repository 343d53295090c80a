// The extension the module's tests serve in place of the engine: an
// application object of the engine's shape whose pages show what the module
// hands an extension and use every callback the engine uses.
//
//   /vars        the server variables (each first asked with a short buffer)
//                and the block's fields, one "NAME=value" line each
//   /page        ?size=N bytes as the engine sends a page: chunked for HTTP/1.1,
//                with Content-Length for HTTP/1.0, the head alone for HEAD
//   /chunked     ?size=N&piece=M: framed chunks with extensions and an ETag
//                trailer, written in pieces that split the framing anywhere
//   /async       ?size=N&piece=M: a chain of asynchronous writes, each next one
//                written from the completion of the last
//   /echo        the request body back, with X-Total and X-Available
//   /drain       answers "reading" at once, then reads the body to its end or
//                failure; /last-drain tells how that ended
//   /stall       reads the body and tells when a read timed out
//   /wait-idle   waits (up to 10 s) until no other request runs
//   /support     the server-support requests; /redirect, /bad-head,
//                /broken-framing, /silent?status=N their edges
//
// Start and stop are written to the file named by STROVANE_TEST_EVENTS.
#pragma once

#include <string>

#include "engine/core/ecb/extension_control_block.h"

class EchoApplication {
 public:
  EchoApplication(bool hosted, const char* name);
  ~EchoApplication();
  EchoApplication(const EchoApplication&) = delete;
  EchoApplication& operator=(const EchoApplication&) = delete;

  // Fails for the instance "broken".
  bool Init();
  std::string GetStartFailure() const;
  DWORD ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb);

 private:
  std::string name_;
};
