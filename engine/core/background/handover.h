// HandOver: which process of an engine instance is the current one.
//
// A starting process takes the instance's name ("strovane_<instance>"); when
// another process holds it, that older process is signalled to hand over
// and the name is taken once it has let go. The older process, on the
// signal, gives the name up and has yielded for good: its later background
// threads neither signal nor take the name, so a hand-over is never undone
// or reversed.
//
// One object per process (Process()); the background threads of a process
// share its name. Tests make one per simulated process. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/handover_socket.h"

class HandOver {
 public:
  static HandOver& Process();

  // The name of an instance: "strovane_" and its last path component, then
  // "@" and the scope when one is set.
  static std::string NameOf(const char* instance);
  // Names are machine-wide. Test programs that run side by side set a scope
  // of their own (their pid), so that their engines of one instance name do
  // not hand over to each other; the service sets none.
  static void SetScope(std::string scope);

  // At a background thread's start: the fd that signals a newer process
  // (-1 when this process does not own the name). When another process owns
  // it, that one is signalled and "Signalling previous process (%s) to exit"
  // is logged.
  int Open(const std::string& name);
  // In each pass while not owning: takes the name once its owner has let go
  // ("Previous process no longer active"); the fd, or -1.
  int Retake(const std::string& name);
  // Takes a waiting signal; true when a newer process asked: the name is
  // given up and this process has yielded.
  bool TakeSignal(const std::string& name);
  bool HasYielded();

 private:
  std::mutex lock_;
  std::map<std::string, platform::HandOverSocket> names_;
  bool yielded_ = false;
};
