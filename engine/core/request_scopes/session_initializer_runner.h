// Runs session initializers on the thread's request (GSession::RunInitializer):
// the page "session_initializer" names runs with fresh global, request,
// parameter, "handler" and "var" scopes over the application and session
// scopes, its output captured and dropped, with the session (and its
// identity) made the request's for the run.
#pragma once

// Installs the runner for every session (once, at start-up).
void InstallSessionInitializerRunner();
