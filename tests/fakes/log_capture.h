// The service log as tests see it: every message of every level is kept in
// memory (and echoed to standard output for the test's own log).
#pragma once

#include <string>
#include <vector>

// The messages logged since the last ClearLoggedMessages, oldest first.
const std::vector<std::string>& LoggedMessages();
void ClearLoggedMessages();
// Number of logged messages that contain `text`.
int CountLogged(const std::string& text);
