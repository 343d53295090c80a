#include "tests/fakes/log_capture.h"

#include <cstdarg>
#include <cstdio>

#include "engine/foundation/gstr.h"

namespace {
std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}
}  // namespace

void log_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void log_message(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  GStr text = GStr::FormatV(format, args);
  va_end(args);
  Messages().push_back(text.str());
  if (level <= 5) printf("[log %d] %s\n", level, text.c_str());
}

const std::vector<std::string>& LoggedMessages() { return Messages(); }
void ClearLoggedMessages() { Messages().clear(); }

int CountLogged(const std::string& text) {
  int count = 0;
  for (const std::string& m : Messages()) count += m.find(text) != std::string::npos;
  return count;
}
