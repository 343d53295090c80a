// The session's serial form, as the session store keeps it.
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/core/session/gsession.h"

// Read takes the fields in exactly this order, so both must change together. Identity 7, host
// "pc", created 1000, last used 1060, timeout 30 and 5 requests start the form as 7:pc NUL
// 1000,1060,30,5#.
void GSession::Write(std::ostream& out) {
  std::lock_guard<GCriticalSection> guard(lock_);
  const refptr<IdentityNode> identity = identity_;
  out << (identity ? identity->id : 0) << ':' << host_.str() << '\0' << GetCreated() << ',' << GetLastUsed() << ','
      << timeout_ << ',' << request_count_ << '#' << key_ << '\0' << saved_urls_.size() << '{';
  // The NUL ends the URL, so a '#' or '}' inside it does no harm.
  for (const auto& [url, number] : saved_urls_) out << url << '\0' << number << '#';
  out << '}';
  scope_->Write(out);
  // Cleared last, so an exception while the scope is written leaves a dirty session due for
  // another try.
  dirty_.store(false);
}

namespace {

// A text up to its NUL; false when the data ends first.
bool ReadText(std::istream& in, std::string& text) { return static_cast<bool>(std::getline(in, text, '\0')); }

// A number and the character that must follow it.
template <class Number>
bool ReadNumber(std::istream& in, Number& number, char separator) {
  char c = 0;
  return static_cast<bool>(in >> number >> c) && c == separator;
}

}  // namespace

refptr<GSession> GSession::Read(GGlobal& global, const std::string& id, std::istream& in, uint32_t& highest) {
  int32_t identity_id = 0;
  std::string host;
  int64_t created = 0;
  int64_t last_used = 0;
  int32_t timeout = 0;
  int32_t request_count = 0;
  std::string key;
  int64_t url_count = 0;
  // The || chain fixes the order of the reads and stops at the first field that fails.
  if (!ReadNumber(in, identity_id, ':') || !ReadText(in, host) || !ReadNumber(in, created, ',') ||
      !ReadNumber(in, last_used, ',') || !ReadNumber(in, timeout, ',') || !ReadNumber(in, request_count, '#') ||
      !ReadText(in, key) || !ReadNumber(in, url_count, '{') || url_count < 0) {
    return nullptr;
  }
  refptr<IdentityNode> identity;
  if (refptr<GCIdentity> identities = global.GetIdentities()) identity = identities->Find(identity_id);
  refptr<GSession> session =
      new GSession(global, id, key.substr(0, 15), identity, timeout, GStr(host.c_str()), created);
  // Declared after `session`, so an early return unlocks before the session and its lock are
  // destroyed.
  std::lock_guard<GCriticalSection> guard(session->lock_);
  // The constructor set the last use to the creation time; the stored value lets the idle time run
  // on.
  session->last_used_.store(last_used);
  session->request_count_ = request_count;
  for (int64_t i = 0; i < url_count; ++i) {
    std::string url;
    uint32_t number = 0;
    char end = 0;
    if (!ReadText(in, url) || !(in >> number >> end)) return nullptr;
    session->saved_urls_[url] = number;
    if (number > highest) highest = number;
  }
  char close = 0;
  if (!(in >> close) || close != '}') return nullptr;
  if (!session->scope_->Read(in)) return nullptr;
  return session;
}
