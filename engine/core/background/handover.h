// HandOver: which process of an engine instance is the current one.
//
// A starting process takes the instance's name ("strovane_<instance>"); when
// another process holds it, that older process is signalled to hand over
// and the name is taken once it has let go (the older process says so at
// once; one that died is noticed at the next try). The older process, on
// the signal, gives the name up and has yielded for good: its later
// background threads neither signal nor take the name, so a hand-over is
// never undone or reversed.
//
// One object per process (Process()); the background threads of a process
// share its name, which is given up when the last of them ends. Tests make one per simulated process. Thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/threads/event.h"
#include "platform/net/handover_socket.h"

class HandOver {
 public:
  HandOver();

  static HandOver& Process();

  // The name of an instance: "strovane_" and its last path component, then
  // "@" and the scope when one is set.
  static std::string NameOf(const char* instance);
  // Names are machine-wide. Test programs that run side by side set a scope
  // of their own (their pid), so that their engines of one instance name do
  // not hand over to each other; the service sets none.
  static void SetScope(std::string scope);

  // At a background thread's start: the fd to wait for (-1: none). When
  // this process owns the name, it signals a newer process; when another
  // process owns it, that one is signalled ("Signalling previous process
  // (%s) to exit" is logged) and the fd signals that it has let go.
  int Open(const std::string& name);
  // At a background thread's end, for each Open: once no thread of this
  // process has the name open, it is given up (a newer process that
  // signalled hears so) without yielding.
  void Close(const std::string& name);
  // In each pass: takes the name once its owner has let go ("Previous
  // process no longer active"); the fd to wait for, as Open's.
  int Retake(const std::string& name);
  // After the fd was readable: true when a newer process asked (logged
  // "Background thread: a new process has asked us to exit"); the name is
  // then given up and this process has yielded. False for the notice that
  // an older process let go (taken here; Retake follows).
  bool TakeSignal(const std::string& name);
  bool HasYielded();
  // Readable once this process has yielded (-1 without an event).
  int YieldedFd() const { return yielded_event_ ? yielded_event_->fd() : -1; }

 private:
  struct Claim {
    platform::HandOverSocket socket;
    platform::UniqueFd waiting;  // the signal's socket while an older process owns the name
    int users = 0;               // threads that opened it
  };
  static int FdOf(const Claim& claim) { return claim.socket.IsOwned() ? claim.socket.fd() : claim.waiting.get(); }

  std::mutex lock_;
  std::map<std::string, Claim> names_;
  bool yielded_ = false;
  const std::unique_ptr<platform::Event> yielded_event_;
};
