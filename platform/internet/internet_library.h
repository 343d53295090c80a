// The start of libcurl, the library behind the FTP and HTTP senders: the
// counterpart of a process's handle on Windows' internet client. libcurl
// counts its starts, so every holder of an InternetLibrary may start and stop
// it independently; the last one stopped releases the library's global state.
// Starting and stopping are not thread-safe: the service does both on its
// main thread, before and after every transfer.
#pragma once

namespace platform {

class InternetLibrary {
 public:
  // Starts libcurl; ok() tells whether it did (the last error set when not).
  InternetLibrary();
  ~InternetLibrary();
  InternetLibrary(const InternetLibrary&) = delete;
  InternetLibrary& operator=(const InternetLibrary&) = delete;

  bool ok() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace platform
