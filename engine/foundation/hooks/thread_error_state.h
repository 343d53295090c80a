// ThreadErrorState: the error state of the calling thread.
//
// Every engine thread keeps a count of the exceptions in flight (only the
// first one is reported), a description of the last, the request it serves
// and where the script it runs has got to. The per-thread object embeds one
// and installs a provider that finds it; until then each thread has its own,
// thread-local. A provider may answer null for a thread that has no thread
// object ("No thread ?!" in exception reports).
#pragma once

#include <functional>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/hooks/request_view.h"

struct ThreadErrorState {
  // Exceptions raised and not yet dealt with on this thread.
  int exceptions_in_flight = 0;
  // "Class(code or text)" of the last exception counted.
  GStr exception_description;
  // The request the thread serves; null outside requests.
  refptr<RequestView> request;
  // Where the running script is ("file, line"), kept by the template runner.
  GStr script_location;
  // When set, gives the location instead of script_location, with the chain
  // of calls that led there when asked.
  std::function<GStr(bool with_call_chain)> location_provider;
  // The engine starts on this thread. Its host says why a start failed, so
  // the reports of the failure (the exception's and the start's) that find
  // no error log go to syslog alone rather than to the console again.
  bool starting = false;

  GStr GetLocation(bool with_call_chain) const {
    return location_provider ? location_provider(with_call_chain) : script_location;
  }
  // A new request starts with nothing in flight.
  void SetRequest(RequestView* view) {
    request = view;
    exceptions_in_flight = 0;
  }
};

// The calling thread's state, or null when the thread has none.
ThreadErrorState* CurrentThreadErrorState();

// Installs the function that finds the calling thread's state (null: back to
// the thread-local default). Call at start-up.
void InstallThreadStateProvider(ThreadErrorState* (*provider)());
