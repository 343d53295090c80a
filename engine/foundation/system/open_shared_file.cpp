#include "engine/foundation/system/open_shared_file.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/text/codepage.h"
#include "platform/base/last_error.h"

namespace {

constexpr int kMaxAttempts = 32;

}  // namespace

FILE* OpenSharedFile(const GStr& path, const char* mode, const std::function<void()>& wait_before_retry) {
  const std::string name = platform::Cp1252ToUtf8(path.view());
  const std::string no_inherit = std::string(mode) + "e";  // never leaked to child programs
  platform::SetLastError(platform::kErrorSuccess);
  for (int attempt = 1;; ++attempt) {
    FILE* file = fopen(name.c_str(), no_inherit.c_str());
    if (file) return file;
    const int err = errno;
    platform::SetLastErrorFromErrno(err);
    if ((err != EMFILE && err != ENFILE) || attempt == kMaxAttempts) return nullptr;
    if (wait_before_retry) {
      wait_before_retry();
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
}
