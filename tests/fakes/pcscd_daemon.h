// Debian's pcscd, run for one test with virtual readers of vsmartcard's vpcd
// driver (a virtual card connects to a reader's TCP port, see
// virtual_card.h), apart from any other pcscd of the machine:
// - in a network namespace of its own, so the readers' ports are private;
// - in a mount namespace of its own with a private /run (its pid file);
// - on a socket of this test process, handed to it as systemd would hand
//   one (socket activation), which the pcsc-lite clients of this process and
//   of the programs it starts find through PCSCLITE_CSOCK_NAME.
//
//   PcscdDaemon pcscd;                           // sets PCSCLITE_CSOCK_NAME
//   pcscd.Start({"Virtual PCD", 35963});         // "Virtual PCD 00 00" on 35963, "... 00 01" on 35964
//   VirtualCard card(model);
//   card.Insert(pcscd, 35963);
//
// pcsc-lite takes the socket's path once per process, so every daemon of a
// process uses the same path. The namespaces need root: Usable() says whether
// they can be made (a test skips without them). A missing pcscd or vpcd fails
// the test: scripts/install-deps.sh installs them. The daemon is stopped, and
// its socket removed, at the end of the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/fakes/temp_dir.h"

class PcscdDaemon {
 public:
  // The reader configuration: vpcd makes two readers of it, "<name> 00 00"
  // on `port` and "<name> 00 01" on `port` + 1. (vpcd keeps one set of
  // readers per daemon: the readers of a second line share the first's.)
  struct ReaderLine {
    std::string name;
    int port;
  };

  PcscdDaemon();
  ~PcscdDaemon();
  PcscdDaemon(const PcscdDaemon&) = delete;
  PcscdDaemon& operator=(const PcscdDaemon&) = delete;

  // Whether this process may make the namespaces (root), with the reason
  // when not.
  static bool Usable(std::string& why_not);
  // The socket every client of this process connects to.
  static std::string SocketPath();

  // Starts the daemon with the readers of `line` and waits until it lists
  // them. A failure, a missing program too, is a test failure (with the
  // daemon's log).
  void Start(const ReaderLine& line);
  // Stops the daemon and removes its socket: clients then find no daemon.
  void Stop();
  bool Running() const { return pid_ > 0; }

  pid_t pid() const { return pid_; }
  // The namespace where the readers' ports are.
  std::string NetworkNamespace() const;
  // The names of the readers it was started with.
  std::vector<std::string> ReaderNames() const { return readers_; }
  std::string Log() const;

 private:
  bool WaitUntilListing(std::string& problem);
  // What tests/fakes/tools/pcsc_list_readers printed; "" and `problem` set
  // when it could not run.
  static std::string ListReadersElsewhere(std::string& problem);

  TempDir dir_;
  pid_t pid_ = -1;
  std::vector<std::string> readers_;
};
