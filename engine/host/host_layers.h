// The layers a host installs before it makes an application object: the
// database layer, the object cache, the background thread, the action layer
// (with the request layer), the runner of session initializers, the function
// library, the pages layer, the COM cache and the writer of saved XML
// documents. A host that leaves one out runs an engine that silently lacks
// it, so every host installs them here.
#pragma once

// Installs them all; calling it again installs the same layers again.
void InstallEngineHostLayers();
