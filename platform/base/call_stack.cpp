/*
 * Names the captured return addresses and joins them into text, up to 64 frames deep.
 */
#include "platform/base/call_stack.h"

#include <execinfo.h>

#include <cstdlib>

namespace platform {

std::string CallStackText(int skip) {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  char** names = ::backtrace_symbols(frames, count);
  std::string text;
  for (int i = 1 + skip; i < count; ++i) {
    // If the names can't be allocated, each frame still yields a line.
    text += names ? names[i] : "?";
    text += '\n';
  }
  std::free(names);
  return text;
}

}  // namespace platform
