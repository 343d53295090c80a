// The session manager of the application. The sessions are built above the
// application object and install their factory at start-up; without one the
// application keeps no sessions (GGlobal::GetSessionManager answers null).
#pragma once

class GGlobal;
class GSessionManager;

using SessionManagerFactory = GSessionManager* (*)(GGlobal& global);

// Installs the factory (null: none).
void InstallSessionManagerFactory(SessionManagerFactory factory);
SessionManagerFactory InstalledSessionManagerFactory();
