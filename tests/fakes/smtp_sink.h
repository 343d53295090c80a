// A real SMTP server for client tests: aiosmtpd on a free port of 127.0.0.1,
// storing every message it accepts in a Maildir of the test's own (its
// Mailbox handler adds X-MailFrom and X-RcptTo with the envelope), stopped
// by its pid and its Maildir removed when the object goes.
//
//   SmtpSink sink;
//   ASSERT_TRUE(sink.WaitUntilListening()) << "python3-aiosmtpd missing";
//   ... send to 127.0.0.1:sink.port() ...; read sink.maildir() + "/new"
#pragma once

#include <sys/types.h>

#include <string>

class SmtpSink {
 public:
  SmtpSink();
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // True once the server takes connections (within 10 seconds of starting);
  // false when it ended or never listened.
  bool WaitUntilListening();

  int port() const { return port_; }
  const std::string& maildir() const { return maildir_; }

 private:
  int port_;
  std::string directory_;
  std::string maildir_;
  pid_t pid_ = -1;
};
