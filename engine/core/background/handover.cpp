/*
 * Arbitrates by a machine-wide name which process serves an instance. Open claims the name or
 * signals its owner, Retake tries again in later passes, TakeSignal gives way to a newer process,
 * and Close drops the claim with its last user. One lock guards the claims and the yielded flag,
 * which is set once and not cleared.
 */
#include "engine/core/background/handover.h"

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/text/gstr.h"

HandOver::HandOver() : yielded_event_(platform::Event::Create(platform::Event::ResetMode::kManual, false)) {}

HandOver& HandOver::Process() {
  static HandOver process;
  return process;
}

namespace {

std::mutex scope_lock;
std::string name_scope;

}  // namespace

void HandOver::SetScope(std::string scope) {
  std::lock_guard<std::mutex> guard(scope_lock);
  name_scope = std::move(scope);
}

// With scope "42", "Apps\Shop" gives "strovane_Shop@42"; both kinds of slash separate components.
std::string HandOver::NameOf(const char* instance) {
  const char* last = instance;
  for (const char* at = instance; *at; ++at) {
    if (*at == '\\' || *at == '/') last = at + 1;
  }
  std::lock_guard<std::mutex> guard(scope_lock);
  return "strovane_" + std::string(last) + (name_scope.empty() ? "" : "@" + name_scope);
}

int HandOver::Open(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  Claim& claim = names_[name];
  // Counted even after yielding, so that each Close has an Open to balance.
  ++claim.users;
  if (yielded_) return -1;
  // `waiting` is shared by the threads that open the name: while it is held, a second Open doesn't
  // signal the owner again.
  if (claim.socket.TryOwn(name) == platform::HandOverSocket::Claim::kTakenByOther && !claim.waiting) {
    GLog::AppendError(GStr::Format("Signalling previous process (%s) to exit", name.c_str()));
    claim.waiting = platform::HandOverSocket::Signal(name);
  }
  return FdOf(claim);
}

void HandOver::Close(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = names_.find(name);
  if (found == names_.end() || --found->second.users > 0) return;
  found->second.socket.Consume();  // signallers waiting now hear that it is free
  found->second.socket.Release();
  names_.erase(found);
}

int HandOver::Retake(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  if (yielded_) return -1;
  Claim& claim = names_[name];
  // Skipped when the name is owned already, so the message below is logged once per takeover.
  if (!claim.socket.IsOwned() && claim.socket.TryOwn(name) == platform::HandOverSocket::Claim::kOwned) {
    GLog::AppendError("Previous process no longer active");
    claim.waiting.reset();
  }
  return FdOf(claim);
}

bool HandOver::TakeSignal(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = names_.find(name);
  if (found == names_.end()) return false;
  Claim& claim = found->second;
  // Takes the older owner's notice off the socket; this alone doesn't count as a request to yield.
  if (claim.waiting) platform::HandOverSocket::Drain(claim.waiting.get());
  if (!claim.socket.Consume()) return false;
  // Logged before the newer process hears that the name is free: its
  // "Previous process no longer active" comes after it.
  GLog::AppendError("Background thread: a new process has asked us to exit");
  claim.socket.Release();
  // Set under the same lock as the release, so no Open or Retake of this process can claim the
  // name in between.
  yielded_ = true;
  // The event is manual-reset and stays set, so those who start waiting later see it too.
  if (yielded_event_) yielded_event_->Set();
  return true;
}

bool HandOver::HasYielded() {
  std::lock_guard<std::mutex> guard(lock_);
  return yielded_;
}
