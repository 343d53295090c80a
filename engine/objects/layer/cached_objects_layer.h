// The object-cache seam of the core (engine/core/cache) filled: the
// engine's object cache, plain cached objects and the catalogues built so
// far (the translation table); the layer makes none of the others yet.
#pragma once

// Installs the layer; hosts call it before they make an application object.
void InstallObjectCacheLayer();
