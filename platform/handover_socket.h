// The name by which the processes of one engine instance find each other:
// an abstract Unix datagram socket "\0<name>". Binding it succeeds for the
// one process that owns the name; EADDRINUSE means another process owns it,
// and one datagram sent to the name signals that owner. The kernel releases
// an abstract name when its socket closes or its process dies, so a crashed
// owner never keeps the name.
//
// One object per claim; not thread-safe (its owner serialises the calls).
#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace platform {

class HandOverSocket {
 public:
  enum class Claim { kOwned, kTakenByOther, kFailed };

  // Binds the name; kFailed (errno set) when no socket can be made.
  Claim TryOwn(const std::string& name);
  // Sends one datagram to the owner of `name`; false (errno set) when none
  // listens.
  static bool Signal(const std::string& name);

  bool IsOwned() const { return static_cast<bool>(fd_); }
  // Readable while a signal waits; -1 when the name is not owned.
  int fd() const { return fd_.get(); }
  // Takes every waiting datagram; true when there was one.
  bool Consume();
  // Gives the name up.
  void Release() { fd_.reset(); }

 private:
  UniqueFd fd_;
};

}  // namespace platform
