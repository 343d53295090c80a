/*
 * Collects log messages in one process-wide list for tests to read and count; clearing the list
 * leaves g_captured set.
 */
#include "tests/fakes/log_capture.h"

#include <cstdio>

namespace {
std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}
bool g_captured = false;
}  // namespace

void CaptureLogMessage(int level, std::string message) {
  g_captured = true;
  // Printed before the message is moved away below; levels above 5 go to the list only.
  if (level <= 5) printf("[log %d] %s\n", level, message.c_str());
  Messages().push_back(std::move(message));
}

bool LogCaptured() { return g_captured; }
const std::vector<std::string>& LoggedMessages() { return Messages(); }
void ClearLoggedMessages() { Messages().clear(); }

int CountLogged(const std::string& text) {
  int count = 0;
  for (const std::string& m : Messages()) count += m.find(text) != std::string::npos;
  return count;
}
