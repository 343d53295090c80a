// The name by which the processes of one engine instance find each other:
// an abstract Unix datagram socket "\0<name>". Binding it succeeds for the
// one process that owns the name; EADDRINUSE means another process owns it,
// and one datagram sent to the name signals that owner. The kernel releases
// an abstract name when its socket closes or its process dies, so a crashed
// owner never keeps the name.
//
// A signal goes out from a socket of the signaller's own (an address the
// kernel picks); when the owner lets go of the name it sends one datagram to
// each such socket, so the newer process can take the name at once instead
// of trying again later. An owner that dies sends nothing: the signaller
// finds the name free at its next try.
//
// One object per claim; not thread-safe (its owner serialises the calls).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <vector>

#include "platform/base/unique_fd.h"

namespace platform {

class HandOverSocket {
 public:
  enum class Claim { kOwned, kTakenByOther, kFailed };

  // Binds the name; kFailed (errno set) when no socket can be made.
  Claim TryOwn(const std::string& name);
  // Sends one datagram to the owner of `name`. The socket it went out from,
  // readable once that owner has let go (Release); invalid (errno set) when
  // no owner listens.
  static UniqueFd Signal(const std::string& name);
  // Takes every waiting datagram on a socket Signal gave.
  static void Drain(int fd);

  bool IsOwned() const { return static_cast<bool>(fd_); }
  // Readable while a signal waits; -1 when the name is not owned.
  int fd() const { return fd_.get(); }
  // Takes every waiting datagram and notes who sent it; true when there
  // was one.
  bool Consume();
  // Gives the name up, then tells each signaller noted that it is free.
  void Release();

 private:
  struct Address {
    sockaddr_un address;
    socklen_t length;
  };

  UniqueFd fd_;
  std::vector<Address> signallers_;
};

}  // namespace platform
