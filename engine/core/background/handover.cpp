#include "engine/core/background/handover.h"


#include "engine/foundation/errors/glog.h"
#include "engine/foundation/text/gstr.h"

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
  if (yielded_) return -1;
  platform::HandOverSocket& socket = names_[name];
  if (socket.TryOwn(name) == platform::HandOverSocket::Claim::kTakenByOther) {
    GLog::AppendError(GStr::Format("Signalling previous process (%s) to exit", name.c_str()));
    platform::HandOverSocket::Signal(name);
  }
  return socket.fd();
}

int HandOver::Retake(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  if (yielded_) return -1;
  platform::HandOverSocket& socket = names_[name];
  if (socket.IsOwned()) return socket.fd();
  if (socket.TryOwn(name) == platform::HandOverSocket::Claim::kOwned) {
    GLog::AppendError("Previous process no longer active");
  }
  return socket.fd();
}

bool HandOver::TakeSignal(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = names_.find(name);
  if (found == names_.end() || !found->second.Consume()) return false;
  found->second.Release();
  yielded_ = true;
  return true;
}

bool HandOver::HasYielded() {
  std::lock_guard<std::mutex> guard(lock_);
  return yielded_;
}
