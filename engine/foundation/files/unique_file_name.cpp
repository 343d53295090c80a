/*
 * Reserves a fresh file name by creating the file itself. Each round draws a random name and tries
 * an exclusive create; a taken name leads to another draw, any other error ends the search with an
 * exception.
 */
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

constexpr int kAttempts = 99999;

// Being noreturn, it lets MakeUniqueFileName end in a call to it without a return value.
[[noreturn]] void ThrowCannotCreate(const GStr& description) {
  refptr<GErrMsg> error = new GErrMsg('R', 15);
  error->SetAttr("func", "MakeUniqueFileName");
  error->SetAttr("description", description);
  throw new GFuncExc(error);
}

// 64 random bits: a name no one can guess, and that no other file has.
GStr Candidate(const char* prefix, const RandomSource& random) {
  // Two statements fix the order of the draws, which function arguments would leave open; a test's
  // number source thus gives predictable names.
  const uint32_t high = random();
  const uint32_t low = random();
  // Zero padding keeps the length constant: prefix "up" with draws 0x1A2B and 0xFF gives
  // "up00001A2B000000FF".
  return GStr::Format("%s%08X%08X", prefix != nullptr ? prefix : "", high, low);
}

}  // namespace

GStr MakeUniqueFileName(const char* prefix) { return MakeUniqueFileName(prefix, platform::RandomNumber); }

GStr MakeUniqueFileName(const char* prefix, const RandomSource& random) {
  const GStr directory = GetTempDir();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const GStr path = JoinPath(directory, Candidate(prefix, random));
    // O_EXCL makes the test for an existing name and the creation one step, so two processes
    // cannot both get the same name.
    const int fd = open(platform::Cp1252ToUtf8(path.view()).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The empty file stays behind to hold the name for the caller.
      close(fd);
      return path;
    }
    if (errno != EEXIST) ThrowCannotCreate(GetErrorText(platform::Win32ErrorFromErrno(errno)));
  }
  ThrowCannotCreate("Failed to generate unique name");
}
