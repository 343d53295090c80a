// Wires the background thread into the application object and the DNS
// cache's hooks.
#include <memory>

#include "engine/core/background/background_thread.h"
#include "engine/foundation/hooks/network_hooks.h"

namespace {

std::unique_ptr<BackgroundWorker> MakeBackgroundThread(GGlobal& global) {
  return std::make_unique<BackgroundThread>(global);
}

// The resolver stays the one installed before; waking and the run time
// reach the current application's background thread.
class BackgroundNetworkHooks final : public NetworkHooks {
 public:
  explicit BackgroundNetworkHooks(NetworkHooks& resolver) : resolver_(resolver) {}
  int GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) override {
    return resolver_.GetAddrInfo(node, hints, result);
  }
  void FreeAddrInfo(addrinfo* result) override { resolver_.FreeAddrInfo(result); }
  int GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length, int flags) override {
    return resolver_.GetNameInfo(address, length, host, host_length, flags);
  }
  void WakeBackground() override {
    if (BackgroundWorker* bg = CurrentBackground()) bg->Wake();
  }
  uint64_t BackgroundRunTimeMs() override {
    BackgroundWorker* bg = CurrentBackground();
    return bg ? static_cast<uint64_t>(bg->GetRunTime()) : 0;
  }

 private:
  static BackgroundWorker* CurrentBackground() {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetBackgroundThread(false) : nullptr;
  }
  NetworkHooks& resolver_;
};

}  // namespace

void InstallBackgroundThread() {
  InstallBackgroundWorkerFactory(&MakeBackgroundThread);
  if (dynamic_cast<BackgroundNetworkHooks*>(&Network())) return;
  static BackgroundNetworkHooks hooks(Network());
  InstallNetworkHooks(&hooks);
}
