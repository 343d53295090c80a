#include <dlfcn.h>
#include <sys/stat.h>

#include <ctime>

#include "engine/core/global/gglobal.h"
#include "engine/core/response/response_headers.h"
#include "engine/pages/autoimage/auto_image_bitmap.h"

namespace {

// The modification time of the file holding the engine's code: the module
// under a web server, the program otherwise; -1 when neither can be examined.
int64_t EngineFileTime() {
  Dl_info info{};
  struct stat st;
  if (dladdr(reinterpret_cast<void*>(&EngineFileTime), &info) != 0 && info.dli_fname && info.dli_fname[0] &&
      ::stat(info.dli_fname, &st) == 0) {
    return st.st_mtim.tv_sec;
  }
  if (::stat("/proc/self/exe", &st) == 0) return st.st_mtim.tv_sec;
  return -1;
}

}  // namespace

GStr AutoImageBitMap::GetLastModified() {
  static const GStr text = [] {
    int64_t time = EngineFileTime();
    if (time < 0) {
      GGlobal* application = GGlobal::Current();
      time = application ? application->GetClock() : static_cast<int64_t>(std::time(nullptr));
    }
    return response_headers::HttpDateText(time);
  }();
  return text;
}
