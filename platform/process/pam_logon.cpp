/*
 * Checks a user name and password through PAM and fills a token with the account's ids. LogonUser
 * first makes sure the process may change ids, then a PamSession starts PAM, authenticates, checks
 * the account and looks up the name PAM ends with. While pam_authenticate and pam_acct_mgmt run,
 * PAM may call back into Converse, which answers from the Credentials that LogonUser holds. PAM
 * codes and account lookup errors travel separately and meet as one Win32 code in LogonUser.
 */
#include "platform/process/pam_logon.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/base/last_error.h"
#include "platform/process/thread_credentials.h"

namespace platform {
namespace {

std::mutex& ConfigGuard() {
  static std::mutex guard;
  return guard;
}

// Read and written only while ConfigGuard is held.
std::string& ConfigDirectory() {
  static std::string directory;
  return directory;
}

// Borrowed pointers: the strings behind them must outlive the PAM session.
struct Credentials {
  const char* user;
  const char* password;
};

// Only the first count entries are looked at; entries without an answer are null and skipped.
void WipeAndFree(pam_response* responses, int count) {
  for (int i = 0; i < count; ++i) {
    if (responses[i].resp == nullptr) continue;
    explicit_bzero(responses[i].resp, strlen(responses[i].resp));
    free(responses[i].resp);
  }
  free(responses);
}

// Called by PAM (C): allocates with malloc as PAM expects and throws nothing.
int Converse(int count, const pam_message** messages, pam_response** answers, void* data) noexcept {
  if (count <= 0 || messages == nullptr || answers == nullptr || data == nullptr) return PAM_CONV_ERR;
  const Credentials* credentials = static_cast<const Credentials*>(data);
  // Zeroed memory gives messages that need no answer a null resp and a zero return code.
  pam_response* responses = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (responses == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const char* answer = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF: answer = credentials->password; break;
      case PAM_PROMPT_ECHO_ON: answer = credentials->user; break;
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO: continue;
      // Only entries before i can hold an answer: a failure at message 2 wipes entries 0 and 1,
      // then frees the array.
      default: WipeAndFree(responses, i); return PAM_CONV_ERR;
    }
    responses[i].resp = strdup(answer);
    if (responses[i].resp == nullptr) {
      WipeAndFree(responses, i);
      return PAM_BUF_ERR;
    }
  }
  *answers = responses;
  // From here PAM owns the array and its strings and frees them, hence malloc memory throughout.
  return PAM_SUCCESS;
}

uint32_t Win32ErrorFromPam(int code) {
  switch (code) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_CRED_INSUFFICIENT:
    case PAM_MAXTRIES: return kErrorLogonFailure;
    case PAM_PERM_DENIED: return kErrorAccountRestriction;
    case PAM_AUTHTOK_EXPIRED:
    case PAM_CRED_EXPIRED: return kErrorPasswordExpired;
    case PAM_NEW_AUTHTOK_REQD: return kErrorPasswordMustChange;
    case PAM_ACCT_EXPIRED: return kErrorAccountExpired;
    case PAM_AUTHINFO_UNAVAIL:
    case PAM_CRED_UNAVAIL: return kErrorNoLogonServers;
    case PAM_BUF_ERR: return kErrorNotEnoughMemory;
    default: return kErrorInternalError;
  }
}

// Looks up the account PAM settled on.
uint32_t AccountIds(const char* name, LogonToken& token) {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  int err;
  while ((err = getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  // A missing account shows as a null result with either 0 or ENOENT; other codes are real
  // failures of the lookup.
  if (found == nullptr) return err == 0 || err == ENOENT ? kErrorNoneMapped : Win32ErrorFromErrno(err);
  token.uid = entry.pw_uid;
  token.gid = entry.pw_gid;
  int count = 32;
  for (;;) {
    token.groups.assign(static_cast<size_t>(count), 0);
    const int listed = count;
    // When the array is too small, getgrouplist returns -1 and stores the needed number in count.
    // With 40 groups the first pass offers 32, count becomes 40 and the second pass fits.
    if (getgrouplist(name, entry.pw_gid, token.groups.data(), &count) >= 0) {
      token.groups.resize(static_cast<size_t>(count));
      return kErrorSuccess;
    }
    // Without a larger count another pass would fail the same way, so the loop ends here.
    if (count <= listed) return kErrorNotEnoughMemory;
  }
}

class PamSession {
 public:
  PamSession(const std::string& service, const std::string& user, const Credentials& credentials) {
    // PAM keeps the pointer to credentials for later callbacks, so the caller's object must
    // outlive this session. The const_cast only fits the C interface; Converse just reads it.
    const pam_conv conversation{&Converse, const_cast<Credentials*>(&credentials)};
    std::string directory;
    {
      // The directory is copied so that the lock is not held while PAM starts.
      std::lock_guard<std::mutex> lock(ConfigGuard());
      directory = ConfigDirectory();
    }
    status_ = pam_start_confdir(service.c_str(), user.c_str(), &conversation,
                                directory.empty() ? nullptr : directory.c_str(), &handle_);
  }
  ~PamSession() {
    // pam_end is given the status of the last PAM call, which is why Logon stores each one in
    // status_.
    if (handle_ != nullptr) pam_end(handle_, status_);
  }
  PamSession(const PamSession&) = delete;
  PamSession& operator=(const PamSession&) = delete;

  int Logon(LogonToken& token) {
    if (status_ != PAM_SUCCESS) return status_;
    status_ = pam_authenticate(handle_, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status_ != PAM_SUCCESS) return status_;
    status_ = pam_acct_mgmt(handle_, PAM_SILENT);
    // The password was right: a plain refusal of the account stack (pam_deny,
    // pam_access...) is a restriction of the account, not a wrong password.
    if (status_ == PAM_AUTH_ERR) return PAM_PERM_DENIED;
    if (status_ != PAM_SUCCESS) return status_;
    const void* name = nullptr;
    status_ = pam_get_item(handle_, PAM_USER, &name);
    if (status_ != PAM_SUCCESS || name == nullptr) return status_ == PAM_SUCCESS ? PAM_USER_UNKNOWN : status_;
    // A failed lookup is no PAM code, so it is kept aside: Logon still returns PAM_SUCCESS and
    // LogonUser then returns account_error().
    account_error_ = AccountIds(static_cast<const char*>(name), token);
    return PAM_SUCCESS;
  }

  uint32_t account_error() const { return account_error_; }

 private:
  pam_handle_t* handle_ = nullptr;
  int status_ = PAM_SUCCESS;
  uint32_t account_error_ = kErrorSuccess;
};

}  // namespace

uint32_t LogonUser(const std::string& service, const std::string& user, const std::string& password,
                   LogonToken& token) {
  if (!MayChangeIds()) return kErrorPrivilegeNotHeld;
  // Declared before the session, so it is destroyed after it and the callback's pointers stay
  // valid through pam_end.
  const Credentials credentials{user.c_str(), password.c_str()};
  PamSession session(service, user, credentials);
  const int status = session.Logon(token);
  if (status != PAM_SUCCESS) return Win32ErrorFromPam(status);
  return session.account_error();
}

void SetPamConfigDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(ConfigGuard());
  ConfigDirectory() = directory;
}

}  // namespace platform
