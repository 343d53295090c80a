#include "engine/foundation/files/unique_file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/files/temp_dir.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/path_join.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"
#include "platform/threads/random_number.h"

namespace {

constexpr int kLongerAfter = 99;
constexpr int kLongestAfter = 9999;
constexpr int kAttempts = 99999;

[[noreturn]] void ThrowCannotCreate(const GStr& description) {
  refptr<GErrMsg> error = new GErrMsg('R', 15);
  error->SetAttr("func", "MakeUniqueFileName");
  error->SetAttr("description", description);
  throw new GFuncExc(error);
}

GStr Candidate(const char* prefix, uint32_t random, int attempt) {
  GStr name = GStr::Format("%s%03X", prefix != nullptr ? prefix : "", random & 0xFFF);
  if (attempt >= kLongerAfter) name.AppendFormat("%02X", (random >> 12) & 0xFF);
  if (attempt >= kLongestAfter) name.AppendFormat("%02X", (random >> 20) & 0xFF);
  return name;
}

}  // namespace

GStr MakeUniqueFileName(const char* prefix) { return MakeUniqueFileName(prefix, platform::RandomNumber); }

GStr MakeUniqueFileName(const char* prefix, const RandomSource& random) {
  const GStr directory = GetTempDir();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const GStr path = JoinPath(directory, Candidate(prefix, random(), attempt));
    const int fd = open(platform::Cp1252ToUtf8(path.view()).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) ThrowCannotCreate(GetErrorText(platform::Win32ErrorFromErrno(errno)));
  }
  ThrowCannotCreate("Failed to generate unique name");
}
