// A request waiting for its client's body holds nothing that other clients
// need: it lends out its place among the requests that run at once
// ("userlimit") for the wait and takes it again before it goes on, so that
// slow bodies cannot lock every other client out.
#pragma once

// What a request lends out while a read from its client may wait.
class ClientWait {
 public:
  virtual void LeaveForClient() = 0;
  // Takes the place again (at once when none was lent); false when it did
  // not come within the request's admission wait.
  virtual bool BackFromClient() = 0;

 protected:
  ~ClientWait() = default;
};

// Leaves for the scope (nothing without a ClientWait). End comes back and
// raises 503 "Server busy" (W002) when the place did not come in time; a
// scope left by an exception comes back quietly, the request ending anyway.
class ClientWaitScope {
 public:
  explicit ClientWaitScope(ClientWait* wait);
  ~ClientWaitScope();
  ClientWaitScope(const ClientWaitScope&) = delete;
  ClientWaitScope& operator=(const ClientWaitScope&) = delete;

  void End();

 private:
  ClientWait* wait_;
};
