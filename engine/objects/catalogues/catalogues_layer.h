// The object-cache layer with the application's catalogues: the object
// cache and plain objects, and the catalogues read from the application's
// tables.
#pragma once

// Installs the layer; hosts call it before they make an application object.
void InstallObjectCacheLayer();
