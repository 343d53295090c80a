// Installs the request layer (request_layer.h) together with the engine's
// own action handler (BuiltinAction), so that every request the application
// runs passes the method, path, login and rights checks. Called once at
// start-up, before requests come, in place of InstallRequestLayer.
#pragma once

void InstallActionLayer();
