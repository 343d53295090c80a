// The service log as tests see it, while the service's own log_message is not
// linked: the stand-in (log_message_stand_in.cpp, pulled from the support
// library only when nothing else defines log_message) keeps every message in
// memory and echoes levels up to 5 to standard output. With the real log
// linked nothing is captured and LogCaptured() is false.
#pragma once

#include <string>
#include <vector>

bool LogCaptured();
// The messages logged since the last ClearLoggedMessages, oldest first.
const std::vector<std::string>& LoggedMessages();
void ClearLoggedMessages();
// Number of logged messages that contain `text`.
int CountLogged(const std::string& text);

// Used by the stand-in.
void CaptureLogMessage(int level, std::string message);
