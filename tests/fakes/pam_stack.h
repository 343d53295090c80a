// A private PAM configuration for logon tests: the service "strovane" (the
// one "run as" logons ask) in a directory of its own, made the one PAM reads
// while the guard lives.
//
//   PamStack pam = PamStack::OnePassword("nobody", "pa:ss word");
//
// The stack accepts exactly that user with exactly that password (pam_exec
// hands the password to a script, which compares it with a file next to it),
// refuses everything else with pam_deny, and lets the account stack pass
// (pam_permit). Needs root (PAM modules run as the caller).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/process/pam_logon.h"
#include "tests/fakes/temp_dir.h"

class PamStack {
 public:
  static constexpr char kService[] = "strovane";

  // A stack made of `lines` ("auth required pam_permit.so"...).
  explicit PamStack(const std::string& lines) {
    dir_.Write(kService, lines);
    platform::SetPamConfigDirectory(dir_.path());
  }
  ~PamStack() { platform::SetPamConfigDirectory(""); }
  PamStack(const PamStack&) = delete;
  PamStack& operator=(const PamStack&) = delete;

  static PamStack OnePassword(const std::string& user, const std::string& password) {
    return PamStack(user, password);
  }

  const TempDir& dir() const { return dir_; }

 private:
  PamStack(const std::string& user, const std::string& password) {
    dir_.Write("user", user);
    dir_.Write("password", password);
    // pam_exec writes the password and a NUL to the script's standard input.
    const std::string script = dir_.Write(
        "check", "#!/bin/bash\nIFS= read -r -d '' given\n"
                 "[ \"$PAM_USER\" = \"$(cat '" + dir_.path() + "/user')\" ] && "
                 "[ \"$given\" = \"$(cat '" + dir_.path() + "/password')\" ]\n");
    chmod(script.c_str(), 0700);
    dir_.Write(kService, "auth [success=1 default=ignore] pam_exec.so expose_authtok quiet " + script + "\n"
                           "auth requisite pam_deny.so\n"
                           "auth required pam_permit.so\n"
                           "account required pam_permit.so\n");
    platform::SetPamConfigDirectory(dir_.path());
  }

  TempDir dir_;
};
