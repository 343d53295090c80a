// The object-cache seam of the core (engine/core/cache) filled: the
// engine's object cache, plain cached objects and the catalogues (error
// texts, parameters, identities, access rights and the translation table).
#pragma once

// Installs the layer; hosts call it before they make an application object.
void InstallObjectCacheLayer();
