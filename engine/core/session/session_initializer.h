// What runs a session's initializer (the page named by the parameter
// "session_initializer") for the calling thread's request. It needs the
// request and its scopes, which are built above the sessions, so the
// request layer installs it; without one a session counts as initialized at
// once.
#pragma once

class GSession;

// Runs the initializer for `session` on the thread's current request; with
// `keep` the request keeps the session (and its identity) afterwards.
using SessionInitializer = void (*)(GSession& session, bool keep);

// Installs the runner (null: none).
void InstallSessionInitializer(SessionInitializer initializer);
SessionInitializer InstalledSessionInitializer();
